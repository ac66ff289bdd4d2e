// No control of the selling screens is shown enabled and does nothing. Each screen is assembled as the program
// assembles it (the sale screen with nothing wired by hand, the others reached through it), with a cart, a
// customer and a reward; then every visible, enabled button, every entry of the menus they open and every
// shortcut is triggered on a fresh shop, one at a time, and something observable must follow: a route or a
// menu opens, the sale, the workstation or the settings change, a request or a print goes out, a toast shows
// (other than "coming later"), the payment or the receipt moves, a chip reveals. A screen joins by adding its
// opener to kScreens.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <memory>

#include "l10n/tr_context.h"
#include "sale_window.h"
#include "state/app_controller.h"
#include "state/pos_controller.h"
#include "state/settings_controller.h"
#include "support/app/sale_till.h"
#include "support/qt_wait.h"
#include "ui/screens/backoffice/orders_screen.h"
#include "ui/screens/payment/payment_screen.h"
#include "ui/screens/payment/receipt_flow.h"
#include "ui/screens/payment/receipt_screen.h"
#include "ui/screens/pos/cost_reveal.h"
#include "ui/screens/pos/pos_header.h"
#include "ui/screens/pos/product_grid.h"
#include "ui/screens/pos/sale_cart_panel.h"
#include "ui/screens/pos/secret_reveal.h"

namespace corvel::test {
namespace {

SaleTillOptions shopOptions() {
    SaleTillOptions options;
    options.settings = options.settings.copyWith(
        {.askDocTypeAfterSale = true, .saleOrders = true, .proforma = true, .showCost = true});
    options.changeBoot = [](Json& boot) {
        boot["user"]["is_pos_manager"] = true;
        boot["payment_methods"] = Json::parse(R"([
          {"id": 1, "name": "Espèces", "type": "cash", "is_cash_count": true, "supported": true, "terminal": false},
          {"id": 2, "name": "Carte", "type": "bank", "is_cash_count": false, "supported": true, "terminal": false}])");
        boot["config"]["corvel_offline_sales"] = true;
    };
    options.cafeOnHand = 20;
    return options;
}

// A till with a cart of two lines, a customer with points and one reward applied, on the sale screen.
class Shop {
public:
    Shop() : owned(std::make_unique<SaleTill>(shopOptions())), till(*owned) {
        till.start();
        PosController& pos = till.pos();
        pos.addProduct(till.productById(2), 2);
        pos.addProduct(till.productById(1), 1);
        pos.setPartner(till.partner(7));
        pos._cart().loyaltyPoints = 500;
        pos._recompute();
        pos.applyReward(pos.loyaltyProgram()->rewards[0]);
        opened = window.open(till.app.context());
        settle();
    }
    ~Shop() {
        // A payment a control started ends before its screen goes.
        (void)QTest::qWaitFor([this] { return !till.state().busy(); }, 3000);
        if (QWidget* popup = QApplication::activePopupWidget()) {
            popup->close();
        }
        window.nav->closeAll();
        settle();
        window.window.reset();
        // Work a control started (a diagnostics run, a print) may still use the till: it goes later, a few at a
        // time (each holds a database folder).
        graveyard().push_back(std::move(owned));
        if (graveyard().size() >= 8) {
            bury();
        }
    }

    // The tills of the shops closed so far; emptied once their work had time to end.
    static std::vector<std::unique_ptr<SaleTill>>& graveyard() {
        static std::vector<std::unique_ptr<SaleTill>> tills;
        return tills;
    }
    static void bury() {
        settle(500);
        for (auto& till : graveyard()) {
            till->settle();
        }
        graveyard().clear();
    }

    static void settle(int ms = 40) { QTest::qWait(ms); }

    // The top route's widget when it is a T.
    template <typename T>
    T* top() const {
        Route* route = window.nav->current();
        if (route == nullptr || route->content() == nullptr) {
            return nullptr;
        }
        if (auto* content = qobject_cast<T*>(route->content())) {
            return content;
        }
        return route->content()->findChild<T*>();
    }

    std::unique_ptr<SaleTill> owned;
    SaleTill& till;
    SaleWindow window;
    bool opened = false;
};

// Everything a control may change that a cashier would see or the shop would keep.
struct Snapshot {
    int depth = 0;
    const Route* current = nullptr;
    QWidget* popup = nullptr;
    QString toast;
    size_t requests = 0;
    int prints = 0;
    int reveals = 0;
    QString payment;
    QString receipt;
    uint64_t orderLoads = 0;
    bool operator==(const Snapshot&) const = default;
};

// Counts the changes the controllers publish while a control is tried.
struct Changes {
    int sale = 0;
    int workstation = 0;
    int settings = 0;
};

Snapshot snapshot(Shop& shop) {
    Snapshot s;
    Navigator& nav = *shop.window.nav;
    s.depth = nav.depth();
    s.current = nav.current();
    s.popup = QApplication::activePopupWidget();
    s.toast = nav.toasts().isShowing() ? nav.toasts().text() : QString();
    s.requests = shop.till.app.module->calls().size();
    s.prints = shop.till.app.printerBackend.attemptedCalls;
    for (const SecretReveal* chip : nav.findChildren<SecretReveal*>()) {
        s.reveals += chip->revealed() ? 1 : 0;
    }
    if (PaymentScreen* payment = shop.top<PaymentScreen>()) {
        PaymentEntry& entry = payment->entry();
        s.payment = entry.typed() + QLatin1Char('|') + entry.selected().value_or(QString());
        for (const PaymentLine& line : entry.lines()) {
            s.payment += QStringLiteral("|%1=%2").arg(line.method.id()).arg(line.amount);
        }
    }
    if (ReceiptScreen* receipt = shop.top<ReceiptScreen>()) {
        s.receipt = receipt->titleText() + QString::number(static_cast<int>(receipt->flow().state())) +
                    (receipt->flow().busy() ? QStringLiteral("busy") : QString());
    }
    if (OrdersScreen* orders = shop.top<OrdersScreen>()) {
        s.orderLoads = orders->model().loads();
    }
    return s;
}

// A stable name for a control: the named objects above it in the screen, then its own name or kind and text.
QString nameOf(const QObject* control, const QObject* root) {
    QStringList path;
    for (const QObject* at = control->parent(); at != nullptr && at != root; at = at->parent()) {
        if (!at->objectName().isEmpty()) {
            path.prepend(at->objectName());
        }
    }
    QString own = control->objectName();
    if (own.isEmpty()) {
        own = QString::fromLatin1(control->metaObject()->className());
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(control)) {
        const QString text = button->text().isEmpty() ? button->toolTip() : button->text();
        if (!text.isEmpty()) {
            own += QStringLiteral(" \"") + text + QLatin1Char('"');
        }
    }
    path << own;
    return path.join(QLatin1Char('/'));
}

std::vector<std::pair<QString, QAbstractButton*>> buttonsOf(QWidget* root) {
    std::vector<std::pair<QString, QAbstractButton*>> found;
    QHash<QString, int> seen;
    for (QAbstractButton* button : root->findChildren<QAbstractButton*>()) {
        if (!button->isVisible() || !button->isEnabled()) {
            continue;
        }
        QString name = nameOf(button, root);
        const int n = seen[name]++;
        if (n > 0) {
            name += QStringLiteral(" #%1").arg(n + 1);
        }
        found.emplace_back(name, button);
    }
    return found;
}

// Controls that may do nothing in the walked state, with why: a tap on the method of the line already chosen
// selects that same line.
const QStringList kIdleByDesign = {QStringLiteral("payment:method_1 \"F1  Espèces\"")};

// A screen and how to reach it from the sale screen of a fresh shop; null when it could not be reached.
struct ScreenOpener {
    const char* name;
    std::function<QWidget*(Shop&)> open;
    // The shortcuts the screen offers in this state (key, text, modifiers).
    std::vector<std::tuple<int, QString, Qt::KeyboardModifiers>> keys;
};

QWidget* openPayment(Shop& shop) {
    shop.window.key(Qt::Key_F12);
    if (!QTest::qWaitFor([&] { return shop.top<PaymentScreen>() != nullptr; }, 2000)) {
        return nullptr;
    }
    PaymentScreen* screen = shop.top<PaymentScreen>();
    (void)QTest::qWaitFor([&] { return !screen->entry().lines().empty(); }, 1000);

    Shop::settle();
    return screen;
}

QWidget* openReceipt(Shop& shop) {
    auto* payment = static_cast<PaymentScreen*>(openPayment(shop));
    if (payment == nullptr) {
        return nullptr;
    }
    if (!payment->validateButton()->isEnabled()) {
        return nullptr;
    }
    payment->validateButton()->click();
    if (!QTest::qWaitFor([&] { return shop.top<ReceiptScreen>() != nullptr; }, 3000)) {
        return nullptr;
    }
    Shop::settle();
    return shop.top<ReceiptScreen>();
}

QWidget* openOrders(Shop& shop) {
    emit shop.window.screen->header()->ordersRequested();
    if (!QTest::qWaitFor([&] { return shop.top<OrdersScreen>() != nullptr; }, 2000)) {
        return nullptr;
    }
    Shop::settle(150);
    return shop.top<OrdersScreen>();
}

const Qt::KeyboardModifiers kNone = Qt::NoModifier;
const Qt::KeyboardModifiers kCtrl = Qt::ControlModifier;

const std::vector<ScreenOpener>& screens() {
    static const std::vector<ScreenOpener> list = {
        {"sale",
         [](Shop& shop) -> QWidget* { return shop.window.screen; },
         {{Qt::Key_F1, {}, kNone},    {Qt::Key_F2, {}, kNone},  {Qt::Key_F4, {}, kNone},   {Qt::Key_F5, {}, kNone},
          {Qt::Key_F6, {}, kNone},    {Qt::Key_F7, {}, kNone},  {Qt::Key_F8, {}, kNone},   {Qt::Key_F9, {}, kNone},
          {Qt::Key_F11, {}, kNone},   {Qt::Key_F12, {}, kNone}, {Qt::Key_Up, {}, kNone},   {Qt::Key_Delete, {}, kNone},
          {Qt::Key_D, {}, kCtrl},     {Qt::Key_L, {}, kCtrl},   {Qt::Key_B, {}, kCtrl},    {Qt::Key_R, {}, kCtrl},
          {Qt::Key_E, {}, kCtrl},     {Qt::Key_N, {}, kCtrl},   {Qt::Key_Plus, {}, kCtrl}, {Qt::Key_Minus, {}, kCtrl},
          {Qt::Key_Delete, {}, kCtrl}}},
        {"payment",
         openPayment,
         {{Qt::Key_F2, {}, kNone},
          {Qt::Key_5, QStringLiteral("5"), kNone},
          {Qt::Key_Delete, {}, kNone},
          {Qt::Key_Escape, {}, kNone},
          {Qt::Key_Return, QStringLiteral("\r"), kNone},
          {Qt::Key_R, {}, kCtrl}}},
        {"receipt", openReceipt, {}},
        {"orders", openOrders, {}},
    };
    return list;
}

// What happened after a trigger, or empty when nothing did.
QString outcome(Shop& shop, const Snapshot& before, const Changes& changes) {
    const QString unavailable = TrContext::tr(shop.window.nav, QStringLiteral("common.unavailable_here"),
                                              {{QStringLiteral("what"), QStringLiteral("\x01")}})
                                    .section(QChar(0x01), 0, 0);
    const Snapshot after = snapshot(shop);
    if (!after.toast.isEmpty() && after.toast != before.toast && !unavailable.isEmpty() &&
        after.toast.startsWith(unavailable)) {
        return {};
    }
    if (changes.sale > 0 || changes.workstation > 0 || changes.settings > 0 || !(after == before)) {
        return QStringLiteral("ok");
    }
    return {};
}

// Runs trigger on a fresh shop's screen and says whether something followed.
bool acts(const ScreenOpener& opener, const std::function<bool(Shop&, QWidget*)>& trigger, QString* why) {
    Shop shop;
    if (!shop.opened) {
        *why = QStringLiteral("the sale screen did not open");
        return false;
    }
    QWidget* root = opener.open(shop);
    if (root == nullptr) {
        *why = QStringLiteral("the screen could not be reached");
        return false;
    }
    // The notices of the start (the till opened offline) are told first; a trigger's own toast must not wait
    // behind them.
    shop.window.nav->toasts().hide();
    const Snapshot before = snapshot(shop);
    auto changes = std::make_shared<Changes>();
    QObject counter;
    shop.till.pos().listen(&counter, [changes](const PosState*, const PosState&) { ++changes->sale; });
    shop.till.app.controller().listen(&counter,
                                      [changes](const AppState*, const AppState&) { ++changes->workstation; });
    shop.till.app.settings().listen(&counter,
                                    [changes](const AppSettings*, const AppSettings&) { ++changes->settings; });
    if (!trigger(shop, root)) {
        *why = QStringLiteral("vanished on a fresh shop");
        return false;
    }
    const bool followed = QTest::qWaitFor([&] { return !outcome(shop, before, *changes).isEmpty(); }, 600);
    if (!followed) {
        *why = QStringLiteral("nothing followed");
        if (!before.payment.isEmpty()) {
            *why += QStringLiteral(" (payment %1)").arg(before.payment);
        }
    }
    return followed;
}

class LiveControls : public ::testing::TestWithParam<size_t> {};

TEST_P(LiveControls, EveryEnabledButtonMenuEntryAndShortcutActs) {
    const ScreenOpener& opener = screens()[GetParam()];
    std::vector<QString> buttons;
    std::vector<std::pair<QString, QString>> entries;  // menu button, action name
    {
        Shop shop;
        ASSERT_TRUE(shop.opened);
        QWidget* root = opener.open(shop);
        ASSERT_NE(root, nullptr) << opener.name << " screen not reached";
        for (const auto& [name, button] : buttonsOf(root)) {
            buttons.push_back(name);
        }
        // The menus the buttons open, as they open them (a menu belongs to its button or to the button's bar).
        for (const auto& [name, button] : buttonsOf(root)) {
            const bool ownsMenu = button->findChild<QMenu*>(QString(), Qt::FindDirectChildrenOnly) != nullptr ||
                                  (button->objectName() == QLatin1String("moreActions") &&
                                   button->parentWidget()->findChild<QMenu*>() != nullptr);
            if (!ownsMenu) {
                continue;
            }
            button->click();
            Shop::settle();
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                for (QAction* action : menu->actions()) {
                    if (!action->isSeparator() && action->isVisible() && action->isEnabled()) {
                        entries.emplace_back(name,
                                             action->objectName().isEmpty() ? action->text() : action->objectName());
                    }
                }
                menu->close();
            }
        }
    }
    ASSERT_FALSE(buttons.empty()) << opener.name;

    QStringList dead;
    for (const QString& name : buttons) {
        if (kIdleByDesign.contains(QString::fromLatin1(opener.name) + QLatin1Char(':') + name)) {
            continue;
        }
        if (qEnvironmentVariableIsSet("CORVEL_TRACE_CONTROLS")) {
            qWarning() << "control" << name;
        }
        QString why;
        const bool ok = acts(
            opener,
            [&name](Shop&, QWidget* root) {
                for (const auto& [each, button] : buttonsOf(root)) {
                    if (each == name) {
                        button->click();
                        return true;
                    }
                }
                return false;
            },
            &why);
        if (!ok) {
            dead << name + QStringLiteral(": ") + why;
        }
    }
    for (const auto& [buttonName, actionName] : entries) {
        if (qEnvironmentVariableIsSet("CORVEL_TRACE_CONTROLS")) {
            qWarning() << "entry" << buttonName << actionName;
        }
        QString why;
        const bool ok = acts(
            opener,
            [&](Shop&, QWidget* root) {
                for (const auto& [each, button] : buttonsOf(root)) {
                    if (each != buttonName) {
                        continue;
                    }
                    button->click();
                    Shop::settle();
                    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                    if (menu == nullptr) {
                        return false;
                    }
                    for (QAction* action : menu->actions()) {
                        if (action->objectName() == actionName || action->text() == actionName) {
                            menu->close();
                            action->trigger();
                            return true;
                        }
                    }
                    menu->close();
                }
                return false;
            },
            &why);
        if (!ok) {
            dead << buttonName + QStringLiteral(" ▸ ") + actionName + QStringLiteral(": ") + why;
        }
    }
    for (const auto& [key, text, modifiers] : opener.keys) {
        if (qEnvironmentVariableIsSet("CORVEL_TRACE_CONTROLS")) {
            qWarning() << "key" << QKeySequence(key | modifiers).toString();
        }
        QString why;
        const bool ok = acts(
            opener,
            [key = key, text = text, modifiers = modifiers](Shop& shop, QWidget*) {
                shop.window.key(key, text, modifiers);
                return true;
            },
            &why);
        if (!ok) {
            dead << QKeySequence(key | modifiers).toString() + QStringLiteral(": ") + why;
        }
    }
    Shop::bury();
    EXPECT_TRUE(dead.isEmpty()) << opener.name << " screen, dead controls:\n  "
                                << dead.join(QStringLiteral("\n  ")).toStdString();
}

// What the shop allows is offered: the labels in the cart's menu, a reward row that takes its reward off, the
// cost chips on the tiles and on the selected line.
TEST(LiveControls, TheSaleScreenOffersWhatTheShopAllows) {
    {
        Shop shop;
        ASSERT_TRUE(shop.opened);
        PosScreen* screen = shop.window.screen;
        auto* more = screen->findChild<QPushButton*>(QStringLiteral("moreActions"));
        ASSERT_NE(more, nullptr);
        more->click();
        Shop::settle();
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        QStringList entries;
        for (const QAction* action : menu->actions()) {
            entries << action->objectName();
        }
        menu->close();
        EXPECT_TRUE(entries.contains(QStringLiteral("labels"))) << entries.join(QLatin1Char(',')).toStdString();

        EXPECT_FALSE(screen->grid()->view()->viewport()->findChildren<CostReveal*>().isEmpty()) << "tiles";
        EXPECT_NE(screen->cartPanel()->lineCostReveal(), nullptr) << "selected line";

        QWidget* reward = screen->cartPanel()->lines()->findChild<QWidget*>(QStringLiteral("rewardLine"));
        ASSERT_NE(reward, nullptr);
        const auto* points = reward->findChild<QLabel*>(QStringLiteral("rewardPoints"));
        ASSERT_NE(points, nullptr);
        EXPECT_TRUE(points->text().startsWith(QStringLiteral("-100"))) << points->text().toStdString();
        ASSERT_EQ(shop.till.cart().rewardRequests.size(), 1u);
        reward->findChild<QPushButton*>(QStringLiteral("removeReward"))->click();
        EXPECT_TRUE(QTest::qWaitFor([&] { return shop.till.cart().rewardRequests.empty(); }, 1000));
        EXPECT_FALSE(shop.till.cart().lines.empty()) << "only the reward went";
    }
    Shop::bury();
}

INSTANTIATE_TEST_SUITE_P(SellingScreens, LiveControls, ::testing::Range<size_t>(0, 4),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             return std::string(screens()[info.param].name);
                         });

}  // namespace
}  // namespace corvel::test
