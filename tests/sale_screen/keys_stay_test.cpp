// A key the cashier aims at stays where it was. Every kind of notice (information, warning, an error naming the key
// that acts on it, long texts, several in a row), over the sale screen and over the payment screen, and a sale
// growing from an empty cart to a dozen lines with a customer and a reward, then paid, and the next sale's first
// scan: at every zoom the till offers, with the mouse and in touch mode, in French and Arabic, on the three usual
// windows. A notice with no free place took a band at the window's foot and the sale screen was laid out again above
// it: the keys moved up by a key's height, and a tap on "Paiement" as the notice went recorded the sale as a bank
// transfer; the cart's reward line moved the payment keys to the other column mid-sale.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <map>
#include <string>
#include <vector>

#include "l10n/s.h"
#include "sale_window.h"
#include "support/app/applied_theme.h"
#include "support/app/sale_till.h"
#include "support/qt_wait.h"
#include "support/run_task.h"
#include "ui/controls/navigator.h"
#include "ui/controls/route.h"
#include "ui/controls/toast_host.h"
#include "ui/screens/payment/payment_screen.h"
#include "ui/screens/pos/pos_screen.h"
#include "ui/screens/pos/quick_methods.h"
#include "ui/screens/pos/sale_cart_panel.h"

namespace corvel {
namespace {

// Enough products to fill the tiles and give the cart more lines than it shows; cash, a card, a transfer and the
// customer's account to pay with.
test::SaleTillOptions fullShop() {
    test::SaleTillOptions options;
    options.changeBoot = [](Json& boot) {
        boot["payment_methods"] = Json::parse(R"([
            {"id": 1, "name": "Espèces", "type": "cash", "is_cash_count": true},
            {"id": 2, "name": "Carte bancaire", "type": "bank", "is_cash_count": false},
            {"id": 3, "name": "Virement bancaire", "type": "bank", "is_cash_count": false},
            {"id": 4, "name": "Compte client", "type": "pay_later", "is_cash_count": false}])");
    };
    for (int i = 0; i < 24; ++i) {
        options.products.push_back(test::SaleShop::product(100 + i, "Article " + std::to_string(i + 1), 1.25 + i));
    }
    return options;
}

void settle() {
    for (int i = 0; i < 6; ++i) {
        QCoreApplication::sendPostedEvents();
        QApplication::processEvents();
    }
}

QRect inWindow(const QWidget* window, const QWidget* widget, QRect rect) {
    return QRect(widget->mapTo(window, rect.topLeft()), rect.size());
}

std::string shown(const QRect& r) {
    return std::to_string(r.width()) + "x" + std::to_string(r.height()) + " at " + std::to_string(r.x()) + "," +
           std::to_string(r.y());
}

// Where each key, field and tile of a page lies in the window, by a name of its own.
using Places = std::map<std::string, QRect>;

void addTiles(const QWidget* window, const QAbstractItemView* view, const std::string& name, Places& places) {
    if (!view->isVisible() || view->model() == nullptr) {
        return;
    }
    const QRect port = inWindow(window, view->viewport(), view->viewport()->rect());
    places[name + " view"] = port;
    // The tiles shown in the first rows: where the cashier taps a product.
    for (int row = 0; row < std::min(view->model()->rowCount(), 12); ++row) {
        const QRect tile = inWindow(window, view->viewport(), view->visualRect(view->model()->index(row, 0))) & port;
        if (!tile.isEmpty()) {
            places[name + " tile " + std::to_string(row)] = tile;
        }
    }
}

// Every key and field the page shows, and the tiles of its product grid.
Places keysOf(const QWidget* window, const QWidget* page) {
    Places places;
    std::map<std::string, int> seen;
    for (const QWidget* widget : page->findChildren<QWidget*>()) {
        const bool key = qobject_cast<const QAbstractButton*>(widget) != nullptr ||
                         qobject_cast<const QLineEdit*>(widget) != nullptr;
        if (!key || !widget->isVisible()) {
            continue;
        }
        const QRect rect = inWindow(window, widget, widget->rect());
        if (rect.isEmpty()) {
            continue;
        }
        std::string name = widget->objectName().toStdString();
        if (const auto* button = qobject_cast<const QAbstractButton*>(widget); button && name.empty()) {
            name = button->text().toStdString();
        }
        // Rows of keys of one name (the keypad's, the quick-cash amounts) told apart by their order.
        const int n = seen[name]++;
        places[name + (n > 0 ? "#" + std::to_string(n) : std::string())] = rect;
    }
    for (const QListView* view : page->findChildren<QListView*>(QStringLiteral("productList"))) {
        addTiles(window, view, "products", places);
    }
    return places;
}

// The texts the page keeps clear of notices and reads as figures (the totals' rows, the loyalty balance), by their
// name or text.
Places figuresOf(const QWidget* window, const QWidget* page) {
    Places places;
    for (const QLabel* label : page->findChildren<QLabel*>()) {
        if (label->isVisible() && !label->text().isEmpty() && ToastHost::keptClear(label)) {
            const std::string name =
                label->objectName().isEmpty() ? label->text().toStdString() : label->objectName().toStdString();
            places[name] = inWindow(window, label, label->rect());
        }
    }
    return places;
}

// The keys of before that moved or went, and the keys that came over a place another key held.
QStringList moved(const Places& before, const Places& now) {
    QStringList faults;
    for (const auto& [name, rect] : before) {
        const auto it = now.find(name);
        if (it == now.end()) {
            faults << QString::fromStdString(name + " went (was " + shown(rect) + ")");
        } else if (it->second != rect) {
            faults << QString::fromStdString(name + " moved from " + shown(rect) + " to " + shown(it->second));
        }
    }
    return faults;
}

// The named keys of the sale screen that a sale never takes away, nor moves: the sale keys, the customer's, the
// search field and the tiles' place, and the line keys once a line is selected.
Places saleKeys(const test::SaleWindow& sale) {
    Places places;
    for (const char* name : {"cashButton", "cardButton", "quickCash", "payButton", "holdButton", "moreActions",
                             "customerButton", "heldButton", "posSearch", "lineActions", "zoomIn", "zoomOut"}) {
        for (const QWidget* widget : sale.screen->findChildren<QWidget*>(QString::fromLatin1(name))) {
            if (widget->isVisible()) {
                places[name] = inWindow(sale.window.get(), widget, widget->rect());
            }
        }
    }
    for (const QListView* view : sale.screen->findChildren<QListView*>(QStringLiteral("productList"))) {
        if (view->isVisible()) {
            places["tiles"] = inWindow(sale.window.get(), view->viewport(), view->viewport()->rect());
            places["first tile"] =
                inWindow(sale.window.get(), view->viewport(), view->visualRect(view->model()->index(0, 0)));
        }
    }
    return places;
}

struct Notice {
    const char* what;
    QString key;
    TextParams params;
    ToastKind kind;
};

// Every kind of notice: information, a warning, an error that names its key, long texts, and three in a row.
std::vector<std::vector<Notice>> everyKind() {
    const Notice held{"information",
                      QStringLiteral("pos.msg_held"),
                      {{QStringLiteral("label"), QStringLiteral("#2")}},
                      ToastKind::Info};
    const Notice recalled{"warning",
                          QStringLiteral("pos.msg_recalled_rewards_removed"),
                          {{QStringLiteral("label"), QStringLiteral("#1")}},
                          ToastKind::Warning};
    const Notice scan{"an error naming its key",
                      QStringLiteral("pos.msg_unknown_barcode_create"),
                      {{QStringLiteral("code"), QStringLiteral("6119999999990")}},
                      ToastKind::Error};
    const Notice offline{"a long error", QStringLiteral("err.OFFLINE_NOT_ALLOWED"), {}, ToastKind::Error};
    const Notice emptied{
        "the longest information", QStringLiteral("set_aside.emptied_products_offline"), {}, ToastKind::Info};
    const Notice withheld{"a long warning with a name",
                          QStringLiteral("pos.msg_withheld_barcode"),
                          {{QStringLiteral("name"), QStringLiteral("Thé vert à la menthe bio 250 g")}},
                          ToastKind::Warning};
    return {{held}, {recalled}, {scan}, {offline}, {emptied}, {withheld}, {scan, held, offline}};
}

class KeysStayTest : public ::testing::Test {
protected:
    void SetUp() override { till.start(); }
    void TearDown() override { test::applyTheme(QStringLiteral("fr"), 1.0, false); }

    struct Setting {
        const char* language;
        QSize window;
        bool touch;
        double scale;
        std::string name() const {
            return std::string(language) + " " + std::to_string(window.width()) + "x" +
                   std::to_string(window.height()) + (touch ? " touch " : " mouse ") +
                   std::to_string(int(scale * 100 + 0.5)) + "%";
        }
    };
    static std::vector<Setting> everySetting() {
        std::vector<Setting> all;
        for (const char* language : {"fr", "ar"}) {
            for (const QSize window : {QSize(1366, 768), QSize(1280, 800), QSize(1024, 600)}) {
                for (const bool touch : {false, true}) {
                    for (const double scale : {1.0, 1.2, 1.4, 1.6}) {
                        all.push_back({language, window, touch, scale});
                    }
                }
            }
        }
        return all;
    }

    // The sale screen in its window, in that setting.
    bool open(const Setting& setting, test::SaleWindow& sale) {
        test::applyTheme(QString::fromLatin1(setting.language), setting.scale, setting.touch);
        if (till.app.settings().state().touchMode() != setting.touch) {
            test::runTask(
                till.app.settings().update(till.app.settings().state().copyWith({.touchMode = setting.touch})));
        }
        if (!sale.open(till.app.context())) {
            return false;
        }
        sale.window->resize(setting.window);
        // A notice stays until its time is said to be up: a loaded machine never sees one go by itself.
        sale.nav->toasts().holdMessages();
        settle();
        return true;
    }

    // A customer's sale of a dozen lines with a claimed reward, its last line selected.
    void dozenWithReward() {
        PosController& pos = till.pos();
        pos.clearCart();
        pos.setPartner(till.partner(7));
        for (int i = 0; i < 12; ++i) {
            pos.addProduct(till.productById(100 + i));
        }
        pos._cart().loyaltyPoints = 500;
        pos._recompute();
        pos.applyReward(pos.loyaltyProgram()->rewards[0]);
        pos.selectLine(till.lineAt(11));
    }

    // Raises each kind of notice over the page and finds its keys where they were while the notices show and after
    // they go; where the page has the room it needs, no notice lies over any of them. Returns the faults.
    QStringList noticesMoveNothing(test::SaleWindow& sale, const QWidget* page) {
        QStringList faults;
        ToastHost& toasts = sale.nav->toasts();
        const S texts = S::of(sale.window.get());
        toasts.hide();
        settle();
        const Places before = keysOf(sale.window.get(), page);
        // A page wider or taller than the window lays its parts over each other: what lies over what is not the
        // notice's doing there.
        const bool fits = page->minimumSizeHint().height() <= sale.nav->height() &&
                          page->minimumSizeHint().width() <= sale.nav->width();
        for (const std::vector<Notice>& notices : everyKind()) {
            for (const Notice& notice : notices) {
                toasts.show(texts.t(notice.key, notice.params), notice.kind);
            }
            settle();
            for (const Notice& notice : notices) {
                const QString what = QString::fromLatin1(notice.what);
                for (const QString& fault : moved(before, keysOf(sale.window.get(), page))) {
                    faults << what + QStringLiteral(" showing: ") + fault;
                }
                const QRect bar = toasts.bar()->geometry();
                if (fits) {
                    for (const auto& [name, rect] : before) {
                        if (bar.intersects(rect)) {
                            faults << what + QStringLiteral(" lies over ") + QString::fromStdString(name) +
                                          QStringLiteral(" (bar ") + QString::fromStdString(shown(bar)) +
                                          QStringLiteral(")");
                        }
                    }
                    // Nor over a text read as a figure: the totals' rows, the loyalty balance.
                    for (const auto& [name, rect] : figuresOf(sale.window.get(), page)) {
                        if (bar.intersects(rect)) {
                            faults << what + QStringLiteral(" lies over the figure ") + QString::fromStdString(name) +
                                          QStringLiteral(" (bar ") + QString::fromStdString(shown(bar)) +
                                          QStringLiteral(")");
                        }
                    }
                }
                // Its time is up: the next one comes on, or the bar goes.
                toasts.timeUp();
                settle();
                for (const QString& fault : moved(before, keysOf(sale.window.get(), page))) {
                    faults << what + QStringLiteral(" gone: ") + fault;
                }
            }
            if (toasts.isShowing()) {
                faults << QStringLiteral("a notice still shows after its time: ") + toasts.text();
                toasts.hide();
            }
        }
        return faults;
    }

    test::SaleTill till{fullShop()};
};

TEST_F(KeysStayTest, NoNoticeMovesAKeyOfTheSaleScreen) {
    int failures = 0;
    for (const Setting& setting : everySetting()) {
        SCOPED_TRACE(setting.name());
        test::SaleWindow sale;
        ASSERT_TRUE(open(setting, sale));
        dozenWithReward();
        CORVEL_WAIT_TRUE(sale.screen->cartPanel()->lines()->count() == 13);
        settle();
        EXPECT_EQ(figuresOf(sale.window.get(), sale.screen).count("totalAmount"), 1u) << "the total is a figure";
        const QStringList faults = noticesMoveNothing(sale, sale.screen);
        for (const QString& fault : faults) {
            ADD_FAILURE() << fault.toStdString();
        }
        failures += int(faults.size());
        if (failures > 40) {
            FAIL() << "too many to go on";
        }
    }
}

TEST_F(KeysStayTest, NoNoticeMovesAKeyOfThePaymentScreen) {
    int failures = 0;
    for (const Setting& setting : everySetting()) {
        SCOPED_TRACE(setting.name());
        test::SaleWindow sale;
        ASSERT_TRUE(open(setting, sale));
        dozenWithReward();
        auto* payment = new PaymentScreen(till.app.context());
        sale.nav->show(new Route(Route::Kind::Page, payment));
        CORVEL_WAIT_TRUE(!payment->entry().lines().empty());
        settle();
        const QStringList faults = noticesMoveNothing(sale, payment);
        for (const QString& fault : faults) {
            ADD_FAILURE() << fault.toStdString();
        }
        failures += int(faults.size());
        if (failures > 40) {
            FAIL() << "too many to go on";
        }
    }
}

// From an empty cart to a dozen lines, a customer chosen after the second, a reward claimed, the sale paid and the
// next sale's first scan: the sale keys, the customer's, the search field and the tiles stay where they were (the
// line keys from the first line on).
TEST_F(KeysStayTest, AGrowingSaleMovesNoKey) {
    int failures = 0;
    for (const Setting& setting : everySetting()) {
        SCOPED_TRACE(setting.name());
        test::SaleWindow sale;
        ASSERT_TRUE(open(setting, sale));
        PosController& pos = till.pos();
        pos.clearCart();
        pos.setPartner(std::nullopt);
        settle();
        Places before = saleKeys(sale);
        for (const char* name : {"cashButton", "cardButton", "payButton", "holdButton", "tiles"}) {
            EXPECT_EQ(before.count(name), 1u) << name << " shown with an empty cart";
        }
        QStringList faults;
        const auto step = [&](const std::string& what) {
            CORVEL_WAIT_TRUE(sale.screen->cartPanel()->lineCount() ==
                             int(pos.state().cart().lines.size() + pos.state().totals().rewardLines.size()));
            settle();
            const Places now = saleKeys(sale);
            for (const QString& fault : moved(before, now)) {
                faults << QString::fromStdString(what + ": ") + fault;
            }
            // What came (the line keys with the first line) is kept from then on.
            for (const auto& [name, rect] : now) {
                before.emplace(name, rect);
            }
        };
        for (int i = 0; i < 12; ++i) {
            pos.addProduct(till.productById(100 + i));
            step("line " + std::to_string(i + 1));
            if (i == 1) {
                pos.setPartner(till.partner(7));
                step("the customer chosen");
            }
        }
        pos._cart().loyaltyPoints = 500;
        pos._recompute();
        pos.applyReward(pos.loyaltyProgram()->rewards[0]);
        step("the reward claimed");
        pos.selectLine(till.lineAt(0));
        step("the first line selected");
        const std::optional<PaymentMethodInfo> cash = QuickMethods::cashMethodOf(*till.app.controller().state().boot());
        ASSERT_TRUE(cash.has_value());
        ASSERT_TRUE(test::runTask(pos.quickPay(*cash, 500.0)).has_value());
        // The last sale's card in the cart; the line keys go with the lines.
        CORVEL_WAIT_TRUE(sale.screen->cartPanel()->middle() == QLatin1String("last_sale"));
        before.erase("lineActions");
        step("the sale paid");
        pos.addProduct(till.productById(100));
        step("the next sale's first scan");
        for (const QString& fault : faults) {
            ADD_FAILURE() << fault.toStdString();
        }
        failures += int(faults.size());
        if (failures > 40) {
            FAIL() << "too many to go on";
        }
    }
}

}  // namespace
}  // namespace corvel
