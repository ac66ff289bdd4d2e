// The cart panel, its toolbar and line actions, the held-sales dialog and the line dialogs on the real sale screen
// over a till that sells offline.

#include <gtest/gtest.h>

#include <tuple>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include "../ui/shots.h"
#include "core/fmt.h"
#include "data/orders/order_service.h"
#include "l10n/s_delegate.h"
#include "l10n/tr_context.h"
#include "sale_window.h"
#include "support/app/applied_theme.h"
#include "support/app/sale_till.h"
#include "support/qt_wait.h"
#include "support/run_task.h"
#include "ui/controls/navigator.h"
#include "ui/controls/numeric_keypad.h"
#include "ui/controls/route.h"
#include "ui/screens/pos/cart_line_delegate.h"
#include "ui/screens/pos/cart_toolbar.h"
#include "ui/screens/pos/fit_button.h"
#include "ui/screens/pos/held_orders_dialog.h"
#include "ui/screens/pos/last_sale_card.h"
#include "ui/screens/pos/line_actions.h"
#include "ui/screens/pos/loyalty_strip.h"
#include "ui/screens/pos/pos_screen.h"
#include "ui/screens/pos/product_grid.h"
#include "ui/screens/pos/sale_cart_panel.h"
#include "ui/screens/pos/secret_reveal.h"
#include "ui/screens/pos/shortcuts_help.h"
#include "ui/theme/finger_size.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_applier.h"
#include "ui/theme/theme_builder.h"

namespace corvel {
namespace {

using test::SaleTill;
using test::SaleTillOptions;

// The shop's methods: cash and a card, no cash, or (as in the demonstration shop) a bank transfer before the card.
enum class Methods { cashAndCard, noCash, transferFirst };

SaleTillOptions shop(Methods methods) {
    SaleTillOptions options;
    options.cafeOnHand = 50;
    options.changeBoot = [methods](Json& boot) {
        switch (methods) {
            case Methods::cashAndCard:
                boot["payment_methods"] = Json::parse(R"([
                    {"id": 1, "name": "Espèces", "type": "cash", "is_cash_count": true},
                    {"id": 2, "name": "Carte", "type": "bank", "is_cash_count": false}])");
                break;
            case Methods::noCash:
                boot["payment_methods"] = Json::parse(R"([{"id": 2, "name": "Carte", "is_cash_count": false}])");
                break;
            case Methods::transferFirst:
                boot["payment_methods"] = Json::parse(R"([
                    {"id": 1, "name": "Espèces", "type": "cash", "is_cash_count": true},
                    {"id": 2, "name": "Virement bancaire", "type": "bank", "is_cash_count": false},
                    {"id": 3, "name": "Carte bancaire", "type": "bank", "is_cash_count": false}])");
                break;
        }
        boot["config"]["cash_rounding"] = false;
    };
    return options;
}

class CartPanelTest : public ::testing::Test {
protected:
    explicit CartPanelTest(Methods methods = Methods::cashAndCard) : till(shop(methods)) {}
    explicit CartPanelTest(SaleTillOptions options) : till(std::move(options)) {}

    void SetUp() override {
        till.start();
        ASSERT_TRUE(ui.open(till.app.context()));
        nav = ui.nav;
        screen = ui.screen;
    }
    void TearDown() override {
        ui.window.reset();
        till.settle();
    }

    SaleCartPanel& panel() { return *screen->cartPanel(); }
    void key(int code, const QString& text = {}, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        ui.key(code, text, modifiers);
    }
    template <typename T = QWidget>
    T* shown(const QString& name) {
        return ui.shown<T>(name);
    }
    // Types digits on the open number dialog's keypad; the dialog's OK button.
    QPushButton* typeNumber(const QString& digits) {
        QPushButton* ok = nullptr;
        if (!QTest::qWaitFor([&] { return (ok = shown<QPushButton>(QStringLiteral("okButton"))) != nullptr; })) {
            return nullptr;
        }
        NumericKeypad* keypad = nullptr;
        for (NumericKeypad* each : nav->findChildren<NumericKeypad*>()) {
            if (each->isVisible()) {
                keypad = each;
            }
        }
        for (const QChar c : digits) {
            QTest::mouseClick(keypad->keyButton(QString(c)), Qt::LeftButton);
        }
        return ok;
    }

    SaleTill till;
    test::SaleWindow ui;
    Navigator* nav = nullptr;
    PosScreen* screen = nullptr;
};

TEST_F(CartPanelTest, EmptyLinesReturnAndLastSale) {
    // Empty, no last sale: the hint; nothing to pay, hold or clear; no line actions.
    EXPECT_EQ(panel().middle(), QStringLiteral("empty"));
    EXPECT_FALSE(panel().cashButton()->isEnabled());
    EXPECT_FALSE(panel().cardButton()->isEnabled());
    EXPECT_TRUE(panel().quickCashChips().isEmpty());
    EXPECT_FALSE(panel().toolbar()->holdButton()->isEnabled());
    EXPECT_FALSE(panel().toolbar()->payButton()->isEnabled());
    EXPECT_FALSE(panel().lineActions()->isVisible());
    EXPECT_EQ(panel().totalsRows(), QStringList({"untaxed", "total"}));

    // A return line with a discount: red title, the detail starts with RETURN; the actions follow the line.
    till.pos().addProduct(till.productById(1), 2);
    const QString uuid = till.lineAt(0);
    till.pos().setDiscount(uuid, 10);
    EXPECT_EQ(panel().totalsRows(), QStringList({"untaxed", "discounts", "total"}));
    till.pos().toggleReturn(uuid);
    QListWidgetItem* row = panel().lines()->item(0);
    EXPECT_TRUE(row->data(CartLineDelegate::returnRole).toBool());
    EXPECT_TRUE(row->data(CartLineDelegate::detailRole).toString().startsWith(QStringLiteral("RETOUR · \u2068-2")))
        << row->data(CartLineDelegate::detailRole).toString().toStdString();
    EXPECT_TRUE(panel().lineActions()->isVisible());
    EXPECT_EQ(panel().lineActions()->line(), uuid);
    till.pos().toggleReturn(uuid);

    EXPECT_TRUE(panel().cashButton()->isEnabled());
    ASSERT_FALSE(panel().quickCashChips().isEmpty());
    EXPECT_TRUE(panel().quickCashChips().first()->isEnabled());
    // A quick-cash chip pays with the amount tendered: the last-sale card shows the change.
    const double due = till.state().totals().dueCash;
    QPushButton* chip = panel().quickCashChips().last();
    const double tendered = chip->property("amount").toDouble();
    ASSERT_GT(tendered, due);
    QTest::mouseClick(chip, Qt::LeftButton);
    CORVEL_WAIT_TRUE(till.cart().lines.empty());
    EXPECT_EQ(panel().middle(), QStringLiteral("last_sale"));
    EXPECT_FALSE(panel().lastSaleCard()->changeText().isEmpty());
    EXPECT_TRUE(panel().lastSaleCard()->statusText().contains(till.state().lastSale()->reference));
    EXPECT_FALSE(panel().lastSaleCard()->reprintShown()) << "last_sale_reprint is off";
    EXPECT_FALSE(panel().lineActions()->isVisible()) << "the removed line's actions vanished";
    // The next product ends the card.
    till.pos().addProduct(till.productById(2));
    EXPECT_EQ(panel().middle(), QStringLiteral("lines"));
}

TEST_F(CartPanelTest, LastSaleCardFollowsTheSaleIntoOdoo) {
    const auto status = [&](const char* key, const QString& reference) {
        return TrContext::tr(&panel(), QString::fromLatin1(key), {{QStringLiteral("ref"), Fmt::isolated(reference)}});
    };
    const auto sellAndSend = [&](const std::function<void(test::ScriptedModule&)>& script) {
        till.pos().addProduct(till.productById(2));
        QTest::mouseClick(panel().cardButton(), Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor([&] { return till.state().lastSale() != nullptr; }));
        const QString reference = till.state().lastSale()->reference;
        EXPECT_EQ(panel().lastSaleCard()->statusText(), status("pos.last_sale_pending", reference));
        till.app.module->clear("submit_order");
        script(*till.app.module);
        OrderService& orders = till.app.services().orderService();
        orders.setApi(till.app.module);
        test::runTask(orders.flushPending(1));
        orders.setApi(nullptr);
        return reference;
    };

    sellAndSend([](test::ScriptedModule& module) {
        module.answer("submit_order", Json{{"id", 41}, {"name", "Caisse 1/00001"}});
    });
    // The journal's change reaches the card through the event loop.
    const auto cardSays = [&](const QString& text) {
        QTest::qWaitFor([&] { return panel().lastSaleCard()->statusText() == text; });
        return panel().lastSaleCard()->statusText();
    };
    const QString confirmed = status("pos.last_sale_ok", QStringLiteral("Caisse 1/00001"));
    EXPECT_EQ(cardSays(confirmed), confirmed);

    const QString refused = sellAndSend([](test::ScriptedModule& module) {
        module.fail("submit_order", AppException(QStringLiteral("CORVEL:PRODUCT_UNAVAILABLE"), QStringLiteral("gone")));
    });
    const QString notRecorded = status("pos.last_sale_rejected", refused);
    EXPECT_EQ(cardSays(notRecorded), notRecorded);
    EXPECT_EQ(panel().middle(), QStringLiteral("last_sale"));
}

TEST_F(CartPanelTest, HeldDialogNumbersKeysAndDeletes) {
    for (int64_t i = 0; i < 11; ++i) {
        till.pos().addProduct(till.productById(1 + i % 2), static_cast<double>(i + 1));
        ASSERT_TRUE(till.pos().holdCurrent());
    }
    const QString ninth = till.state().held()[8].id();
    till.pos().addProduct(till.productById(2));
    key(Qt::Key_F5);
    HeldOrdersDialog* dialog = nullptr;
    CORVEL_WAIT_TRUE((dialog = shown<HeldOrdersDialog>(QStringLiteral("heldOrdersDialog"))) != nullptr);
    QStringList badges;
    for (QLabel* badge : dialog->findChildren<QLabel*>(QStringLiteral("heldBadge"))) {
        badges << badge->text();
    }
    EXPECT_EQ(badges.join(QLatin1Char(',')), QStringLiteral("1,2,3,4,5,6,7,8,9,•,•"));
    // Eleven rows scroll rather than squeeze: each keeps the height its two lines need.
    for (QPushButton* bin : dialog->findChildren<QPushButton*>(QStringLiteral("heldDelete"))) {
        const QWidget* row = bin->parentWidget();
        EXPECT_GE(row->height(), row->minimumSizeHint().height()) << "a held row squeezed";
    }
    // The cart's badge shows the count whole, not a block clipped by its button's size rules.
    const QLabel* count = panel().heldButton()->findChild<QLabel*>(QStringLiteral("heldBadge"));
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->text(), QStringLiteral("11"));
    EXPECT_GE(count->width(), count->fontMetrics().horizontalAdvance(count->text()));
    EXPECT_TRUE(panel().heldButton()->rect().contains(count->geometry())) << "the badge sits inside its button";
    key(Qt::Key_9, QStringLiteral("9"));
    CORVEL_WAIT_EQ(nav->depth(), 1);
    EXPECT_EQ(till.cart().lines[0].qty, 9) << "the ninth sale resumed";
    EXPECT_EQ(till.state().held().size(), 11u) << "the cart it replaced was parked";
    EXPECT_TRUE(std::none_of(till.state().held().begin(), till.state().held().end(),
                             [&](const HeldOrder& h) { return h.id() == ninth; }));

    // Enter resumes the most recent; the bin asks before it deletes, and the dialog stays.
    key(Qt::Key_F5);
    CORVEL_WAIT_TRUE((dialog = shown<HeldOrdersDialog>(QStringLiteral("heldOrdersDialog"))) != nullptr);
    const QString last = till.state().held().back().id();
    auto bins = dialog->findChildren<QPushButton*>(QStringLiteral("heldDelete"));
    ASSERT_EQ(bins.size(), 11);
    QTest::mouseClick(bins[0], Qt::LeftButton);
    QPushButton* confirm = nullptr;
    CORVEL_WAIT_TRUE((confirm = shown<QPushButton>(QStringLiteral("confirmButton"))) != nullptr);
    QTest::mouseClick(confirm, Qt::LeftButton);
    CORVEL_WAIT_EQ(till.state().held().size(), 10u);
    CORVEL_WAIT_EQ(dialog->rowCount(), 10);
    EXPECT_TRUE(dialog->isVisible());
    CORVEL_WAIT_TRUE(dialog->hasFocus());
    key(Qt::Key_Return, QStringLiteral("\r"));
    CORVEL_WAIT_EQ(nav->depth(), 1);
    EXPECT_TRUE(std::none_of(till.state().held().begin(), till.state().held().end(),
                             [&](const HeldOrder& h) { return h.id() == last; }));
}

TEST_F(CartPanelTest, LineDialogsClearAndToolbarMenu) {
    // Ctrl+Delete on an empty cart asks nothing.
    key(Qt::Key_Delete, {}, Qt::ControlModifier);
    EXPECT_EQ(nav->depth(), 1);
    // F7 without a line: the notice, no dialog.
    key(Qt::Key_F7);
    EXPECT_EQ(till.messageKey(), QStringLiteral("pos.msg_no_line"));
    EXPECT_EQ(nav->depth(), 1);

    till.pos().addProduct(till.productById(1), 2);
    const QString uuid = till.lineAt(0);
    till.pos().toggleReturn(uuid);
    // F8 on a return line of -2: typing 5 gives -5.
    key(Qt::Key_F8);
    QPushButton* ok = typeNumber(QStringLiteral("5"));
    ASSERT_NE(ok, nullptr);
    QTest::mouseClick(ok, Qt::LeftButton);
    CORVEL_WAIT_EQ(till.cart().lines[0].qty, -5.0);
    // F6 stops at 100: OK is off for 101; Cancel changes nothing.
    key(Qt::Key_F6);
    ok = typeNumber(QStringLiteral("101"));
    ASSERT_NE(ok, nullptr);
    EXPECT_FALSE(ok->isEnabled());
    QTest::mouseClick(shown<QPushButton>(QStringLiteral("cancelButton")), Qt::LeftButton);
    CORVEL_WAIT_EQ(nav->depth(), 1);
    EXPECT_EQ(till.cart().lines[0].discount, 0);

    // The toolbar's menu: the open price (this shop has an open-price product), the labels (the point of sale
    // allows them), a divider, and "clear", which asks first.
    CartToolbar* toolbar = panel().toolbar();
    toolbar->fill();
    QStringList entries;
    for (QAction* action : toolbar->menu()->actions()) {
        entries << (action->isSeparator() ? QStringLiteral("|") : action->objectName());
    }
    EXPECT_EQ(entries, QStringList({"open_price", "labels", "|", "clear"}));
    toolbar->menu()->actions().last()->trigger();
    QPushButton* confirm = nullptr;
    CORVEL_WAIT_TRUE((confirm = shown<QPushButton>(QStringLiteral("confirmButton"))) != nullptr);
    QTest::mouseClick(confirm, Qt::LeftButton);
    CORVEL_WAIT_TRUE(till.cart().lines.empty());
}

// Without the line keys on screen (here the settings hide them; a short column at a large zoom does the same), a
// tap on a line selects it and opens its menu, whose entries are the keys' own commands on that line.
TEST_F(CartPanelTest, ATapOnALineOpensItsActionsWhereItsKeysAreNot) {
    till.pos().addProduct(till.productById(1), 3);
    till.pos().addProduct(till.productById(2), 1);
    QListWidget* lines = panel().lines();
    CORVEL_WAIT_EQ(lines->count(), 2);
    // With the keys shown, a tap only selects.
    EXPECT_FALSE(panel().lineMenuOffered());
    test::runTask(till.app.settings().update(till.app.settings().state().copyWith({.showLineActions = false})));
    CORVEL_WAIT_TRUE(panel().lineMenuOffered());
    const QString first = till.lineAt(0);
    QTest::mouseClick(lines->viewport(), Qt::LeftButton, {}, lines->visualItemRect(lines->item(0)).center());
    CORVEL_WAIT_TRUE(panel().lineMenu()->isVisible());
    EXPECT_EQ(till.cart().selectedUuid, first) << "the tapped line is the one the entries act on";
    QStringList entries;
    for (QAction* action : panel().lineMenu()->actions()) {
        entries << action->objectName();
    }
    EXPECT_EQ(entries,
              QStringList({"pos.line_menu_minus", "pos.line_menu_plus", "pos.line_menu_qty", "pos.return_toggle",
                           "pos.line_menu_discount", "pos.line_menu_price", "pos.line_menu_note", "pos.remove"}));
    panel().lineMenu()->actions().first()->trigger();
    CORVEL_WAIT_EQ(till.cart().lines[0].qty, 2.0);
    panel().lineMenu()->close();
    QTest::mouseClick(lines->viewport(), Qt::LeftButton, {}, lines->visualItemRect(lines->item(0)).center());
    CORVEL_WAIT_TRUE(panel().lineMenu()->isVisible());
    panel().lineMenu()->actions().last()->trigger();
    CORVEL_WAIT_EQ(till.cart().lines.size(), size_t{1});
    EXPECT_NE(till.cart().lines[0].uuid, first);
}

// A shop with 25 more products, for a cart of as many lines.
class LongCartTest : public CartPanelTest {
protected:
    static SaleTillOptions withMoreProducts() {
        SaleTillOptions options = shop(Methods::cashAndCard);
        for (int i = 0; i < 25; ++i) {
            options.products.push_back(test::SaleShop::product(100 + i, "Article " + std::to_string(i), 2.5 + i));
        }
        return options;
    }
    LongCartTest() : CartPanelTest(withMoreProducts()) {}
};

// Outside touch mode the rows are compact list tiles, so a long cart shows as many lines as its list can hold;
// touch mode gives each row the room of a finger. Heights follow the interface scale.
TEST_F(LongCartTest, ShowsEveryRowItsListCanHold) {
    ui.window->resize(1280, 800);
    for (int i = 0; i < 25; ++i) {
        till.pos().addProduct(till.productById(100 + i), 1 + i % 3);
    }
    till.pos().selectLine(till.lineAt(0));
    QListWidget* lines = panel().lines();
    ASSERT_EQ(lines->count(), 25);
    const auto settle = [] {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    };
    settle();
    const Theme& theme = Theme::of(lines);
    // A tile of a title and a detail line is 64 high when compact; the selected card keeps that height.
    const int tile = theme.px(64);
    const int viewport = lines->viewport()->height();
    ASSERT_GT(viewport, tile * 3) << "the list has the room of several rows";
    for (int row = 0; row < lines->count(); ++row) {
        ASSERT_EQ(lines->visualItemRect(lines->item(row)).height(), tile) << row;
    }
    // Scrolled to its top, the list shows as many whole rows as tiles fit in it.
    lines->verticalScrollBar()->setValue(0);
    int whole = 0;
    for (int row = 0; row < lines->count(); ++row) {
        whole += lines->viewport()->rect().contains(lines->visualItemRect(lines->item(row))) ? 1 : 0;
    }
    EXPECT_EQ(whole, viewport / tile);
    EXPECT_EQ(CartLineDelegate::rowHeight(theme, false), tile);

    test::runTask(till.app.settings().update(till.app.settings().state().copyWith({.touchMode = true})));
    settle();
    lines = panel().lines();
    for (int row = 0; row < lines->count(); ++row) {
        ASSERT_EQ(lines->visualItemRect(lines->item(row)).height(), CartLineDelegate::rowHeight(theme, true)) << row;
    }
    EXPECT_GT(CartLineDelegate::rowHeight(theme, true), tile);
}

class NoCashTest : public CartPanelTest {
protected:
    NoCashTest() : CartPanelTest(Methods::noCash) {}
};

TEST_F(NoCashTest, OneKeyCashWithoutMethodSaysSo) {
    till.pos().addProduct(till.productById(2));
    EXPECT_FALSE(panel().cashButton()->isEnabled());
    // Said in words, with no shortcut beside a dash ("- F9").
    EXPECT_EQ(panel().cashButton()->toolTip(), TrContext::tr(&panel(), QStringLiteral("pos.cash_unavailable")));
    EXPECT_FALSE(panel().cashButton()->text().contains(QStringLiteral("F9")));
    EXPECT_FALSE(panel().cashButton()->text().startsWith(QStringLiteral("-")));
    key(Qt::Key_F9);
    CORVEL_WAIT_EQ(till.messageKey(), QStringLiteral("pos.msg_no_method"));
    EXPECT_EQ(till.cart().lines.size(), 1u);
}

class TransferFirstTest : public CartPanelTest {
protected:
    TransferFirstTest() : CartPanelTest(Methods::transferFirst) {}
};

// The one-key "card" payment takes the first method that is not cash: here the transfer. Its button and the
// shortcut help name that method, and the button's label is whole (smaller rather than cut), in both languages.
TEST_F(TransferFirstTest, F11NamesTheMethodItPaysWithWhole) {
    till.pos().addProduct(till.productById(2));
    auto* card = static_cast<FitButton*>(panel().cardButton());
    for (const QSize window : {QSize(1366, 800), QSize(1280, 800)}) {
        ui.window->resize(window);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        // The key's name goes first when the label would otherwise be drawn too small to read; the method never.
        EXPECT_TRUE(card->text() == QStringLiteral("Virement bancaire  F11") ||
                    card->text() == QStringLiteral("Virement bancaire"))
            << card->text().toStdString() << " " << window.width();
        // Drawn smaller rather than cut: the label fits the room the style leaves.
        QStyleOptionButton option;
        option.initFrom(card);
        option.text = card->text();
        const QRect room = card->style()->subElementRect(QStyle::SE_PushButtonContents, &option, card);
        const QFont drawn = card->fittedFont().value_or(card->font());
        EXPECT_LE(QFontMetrics(drawn).horizontalAdvance(card->text()), room.width()) << window.width();
    }

    const ShortcutsHelp::Row f11{QStringLiteral("F11"), QStringLiteral("keys.card")};
    EXPECT_EQ(ShortcutsHelp::text(screen, f11, QStringLiteral("Virement bancaire")),
              QStringLiteral("Payer par %1, montant exact (valide immédiatement)")
                  .arg(Fmt::isolated(QStringLiteral("Virement bancaire"))));
    EXPECT_EQ(ShortcutsHelp::text(screen, f11, QString()), TrContext::tr(screen, QStringLiteral("keys.card")))
        << "no method to name";

    // F11 pays with the method its label names.
    key(Qt::Key_F11);
    CORVEL_WAIT_TRUE(till.state().lastSale() != nullptr);
    ASSERT_TRUE(till.state().lastSale()->receipt);
    ASSERT_EQ(till.state().lastSale()->receipt->payments.size(), 1u);
    EXPECT_EQ(till.state().lastSale()->receipt->payments[0].name, QStringLiteral("Virement bancaire"));
}

// The toolbar's keys in touch mode, at every zoom and in both scripts: as high as the toolbar makes them, a
// fingertip at least, never lower when zooming in, and still so after the theme is applied again over the open
// screen (each polish used to undo their height, leaving keys only as high as their text).
class CartToolbarTouchTest : public ::testing::Test {
protected:
    void SetUp() override { till.start(); }
    void TearDown() override { apply(QStringLiteral("fr"), 1.0, false); }

    static void apply(const QString& language, double scale, bool touch) { test::applyTheme(language, scale, touch); }

    SaleTill till{shop(Methods::cashAndCard)};
};

TEST_F(CartToolbarTouchTest, KeysAreAFingertipAtEveryZoom) {
    till.pos().addProduct(till.productById(2));
    for (const QString& language : {QStringLiteral("fr"), QStringLiteral("ar")}) {
        int previous = 0;
        for (const double scale : {1.0, 1.2, 1.4, 1.6}) {
            SCOPED_TRACE(language.toStdString() + " " + std::to_string(scale));
            apply(language, scale, true);
            test::SaleWindow sale;
            ASSERT_TRUE(sale.open(till.app.context()));
            sale.window->resize(1280, 800);
            QApplication::processEvents();
            CartToolbar* toolbar = sale.screen->cartPanel()->toolbar();
            const int wanted = CartToolbarModel::keyHeight(Theme::of(toolbar), true);
            EXPECT_GE(wanted, previous) << "zooming in never lowers the keys";
            previous = wanted;
            for (const bool again : {false, true}) {
                if (again) {
                    apply(language, scale, true);
                    QApplication::processEvents();
                }
                for (QPushButton* button : {toolbar->moreButton(), toolbar->holdButton(), toolbar->payButton()}) {
                    SCOPED_TRACE(button->objectName().toStdString() + (again ? " after the theme again" : ""));
                    EXPECT_EQ(button->height(), wanted);
                    EXPECT_GE(button->height(), FingerSize::kFingertip);
                    EXPECT_GE(button->width(), FingerSize::kFingertip);
                }
            }
        }
    }
}

// Hold beside Payment at the largest zoom: its longer label reads at Payment's size (it was drawn at 14 px beside
// 22 px, shrunk to keep its key hint).
TEST_F(CartToolbarTouchTest, HoldReadsAtTheSizeOfPayment) {
    till.pos().addProduct(till.productById(2));
    for (const auto& [language, touch, size] :
         {std::tuple{"fr", false, QSize(1366, 768)}, std::tuple{"ar", true, QSize(1280, 800)}}) {
        SCOPED_TRACE(std::string(language) + (touch ? " touch" : ""));
        apply(QString::fromLatin1(language), 1.6, touch);
        test::SaleWindow sale;
        ASSERT_TRUE(sale.open(till.app.context()));
        sale.window->resize(size);
        QApplication::processEvents();
        CartToolbar* toolbar = sale.screen->cartPanel()->toolbar();
        const auto* hold = static_cast<FitButton*>(toolbar->holdButton());
        const auto* pay = static_cast<FitButton*>(toolbar->payButton());
        EXPECT_NEAR(hold->textScale(), pay->textScale(), 0.1) << hold->text().toStdString();
        EXPECT_FALSE(hold->text().contains(QChar(0x2026))) << "the name whole";
    }
}

// At the largest zoom, a customer's sale keeps three whole lines and the keys that change the selected one. The
// column plans its rows as it is first resized, before the list is: rows measured at the list's width then counted
// every name on two lines, and the line keys gave way with room to spare.
class CartZoomTest : public ::testing::Test {
protected:
    static constexpr int64_t kFirst = 41;
    static SaleTillOptions fourNamed() {
        SaleTillOptions options = shop(Methods::transferFirst);
        int64_t id = kFirst;
        for (const char* name : {"Pâtes premium 6 [P000006]", "Sardines bio 7 [P000007]", "Bougie nature 11 [P000011]",
                                 "Jus d'orange bio 15 [P000015]"}) {
            options.products.push_back(test::SaleShop::product(id++, name, 12.5));
        }
        return options;
    }
    void SetUp() override { till.start(); }
    void TearDown() override { test::applyTheme(QStringLiteral("fr"), 1.0, false); }

    SaleTill till{fourNamed()};
};

TEST_F(CartZoomTest, AtTheLargestZoomTheCartKeepsThreeWholeLinesAndTheirKeys) {
    PosController& pos = till.pos();
    for (int64_t id = kFirst; id < kFirst + 3; ++id) {
        pos.addProduct(till.productById(id));
    }
    pos.setPartner(till.partner(7));
    pos._cart().loyaltyPoints = 500;
    pos._recompute();
    struct Case {
        QString language;
        QSize size;
        bool touch;
    };
    for (const Case& c :
         {Case{QStringLiteral("ar"), QSize(1366, 768), false}, Case{QStringLiteral("fr"), QSize(1366, 768), false},
          Case{QStringLiteral("ar"), QSize(1280, 800), false}, Case{QStringLiteral("ar"), QSize(1280, 800), true}}) {
        const QString& language = c.language;
        SCOPED_TRACE(language.toStdString() + " " + std::to_string(c.size.width()) + (c.touch ? " touch" : ""));
        // Zoomed in over the open window: the new look builds a new sale screen there, as the program's root does.
        test::applyTheme(language, 1.4, c.touch);
        test::SaleWindow sale;
        ASSERT_TRUE(sale.open(till.app.context()));
        sale.window->resize(c.size);
        QTest::qWait(50);
        test::applyTheme(language, 1.6, c.touch);
        auto* screen = new PosScreen(till.app.context());
        sale.nav->show(new Route(Route::Kind::Page, screen));
        SaleCartPanel& panel = *screen->cartPanel();
        ASSERT_NE(panel.findChild<LoyaltyStrip*>(), nullptr);
        QListWidget* list = panel.lines();
        ASSERT_EQ(list->count(), 3);
        const auto wholeLines = [list] {
            int whole = 0;
            for (int row = 0; row < list->count(); ++row) {
                whole += list->viewport()->rect().contains(list->visualItemRect(list->item(row))) ? 1 : 0;
            }
            return whole;
        };
        // The column settles with the strip, its three lines and the line keys (they gave way before).
        CORVEL_WAIT_TRUE(panel.findChild<LoyaltyStrip*>()->isVisible() && wholeLines() == 3 &&
                         panel.lineActions()->isVisible());
        const QRect keys(panel.lineActions()->mapTo(&panel, QPoint()), panel.lineActions()->size());
        EXPECT_TRUE(panel.rect().contains(keys));
    }
}

// The sale's margin, revealed by its eye, reads whole on its row under the total, on a large till and on a narrow
// one at the largest zoom: beside the total it was cut there, and on any till where a line has no cost.
TEST(CartMargin, TheRevealedMarginReadsWholeUnderTheTotal) {
    SaleTillOptions options;
    options.settings = options.settings.copyWith({.showCost = true});
    options.changeBoot = [](Json& boot) { boot["user"]["is_pos_manager"] = true; };
    SaleTill till(options);
    till.start();
    struct Case {
        QString language;
        double scale;
        QSize size;
    };
    for (const Case& c :
         {Case{QStringLiteral("fr"), 1.0, QSize(1366, 768)}, Case{QStringLiteral("fr"), 1.6, QSize(1024, 600)},
          Case{QStringLiteral("ar"), 1.6, QSize(1024, 768)}}) {
        SCOPED_TRACE(c.language.toStdString() + " " + std::to_string(c.scale));
        till.pos().clearCart();
        test::applyTheme(c.language, c.scale, false);
        test::SaleWindow sale;
        ASSERT_TRUE(sale.open(till.app.context()));
        sale.window->resize(c.size);
        QApplication::processEvents();
        // The totals' labels are made afresh with each change of the sale: found again each time.
        const auto figure = [&sale] {
            auto* total = sale.screen->findChild<QLabel*>(QStringLiteral("totalAmount"));
            return total != nullptr ? QRect(total->mapTo(sale.window.get(), QPoint()), total->size()) : QRect();
        };
        CORVEL_WAIT_TRUE(figure().isValid());
        till.pos().addProduct(till.productById(1));
        auto* margin = sale.screen->findChild<SecretReveal*>(QStringLiteral("marginReveal"));
        ASSERT_NE(margin, nullptr);
        CORVEL_WAIT_TRUE(margin->isVisible());
        QApplication::processEvents();
        margin->click();
        CORVEL_WAIT_TRUE(margin->revealed());
        QApplication::processEvents();
        EXPECT_GE(margin->width(), margin->chipSize().width()) << "the margin is whole";
        const QRect chip(margin->mapTo(sale.window.get(), QPoint()), margin->size());
        EXPECT_FALSE(chip.intersects(figure()));
        EXPECT_GT(chip.top(), figure().bottom()) << "under the total";
        margin->hideNow();
    }
    test::applyTheme(QStringLiteral("fr"), 1.0, false);
}

// On a narrow till at the largest zoom the customer's points read whole: the rewards key gives its words up for its
// gift alone (named in its tooltip), and pressed, it still opens the rewards.
TEST_F(CartZoomTest, OnANarrowTillTheLoyaltyTextIsWholeBesideTheRewardsGift) {
    PosController& pos = till.pos();
    pos.addProduct(till.productById(kFirst));
    pos.setPartner(till.partner(7));
    pos._cart().loyaltyPoints = 500;
    pos._recompute();
    for (const bool touch : {false, true}) {
        SCOPED_TRACE(touch ? "touch" : "mouse");
        test::applyTheme(QStringLiteral("fr"), 1.6, touch);
        test::SaleWindow sale;
        ASSERT_TRUE(sale.open(till.app.context()));
        sale.window->resize(1024, 600);
        auto* strip = sale.screen->findChild<LoyaltyStrip*>();
        ASSERT_NE(strip, nullptr);
        CORVEL_WAIT_TRUE(strip->isVisible());
        QApplication::processEvents();
        EXPECT_EQ(strip->textLabel()->text(), strip->textLabel()->toolTip()) << "the points are not cut";
        QPushButton* rewards = strip->rewardsButton();
        EXPECT_TRUE(rewards->isVisible());
        EXPECT_FALSE(rewards->toolTip().isEmpty());
        if (rewards->text().isEmpty()) {
            EXPECT_FALSE(rewards->icon().isNull());
        }
        // The rewards open over the screen.
        ASSERT_TRUE(rewards->isEnabled());
        QTest::mouseClick(rewards, Qt::LeftButton);
        CORVEL_WAIT_TRUE(sale.shown(QStringLiteral("rewardsDialog")) != nullptr);
        sale.key(Qt::Key_Escape);
        CORVEL_WAIT_TRUE(sale.shown(QStringLiteral("rewardsDialog")) == nullptr);
    }
    test::applyTheme(QStringLiteral("fr"), 1.0, false);
}

// Beside the cart's three lines, the products keep a whole row of tiles with their names and prices at 140 and
// 160 %: tiles as tall as their width asked were cut under the grid's edge (the prices in French at 1366×768, all but
// the pictures in Arabic by touch at 1280×800). A rejected scan (a change of the sale that rebuilds the totals) keeps
// the column's plan: the totals' detail rows came back and stayed, and the cart kept two whole lines.
TEST_F(CartZoomTest, TheProductsKeepAWholeRowOfTilesAndTheCartItsPlanThroughARejectedScan) {
    PosController& pos = till.pos();
    for (int64_t id = kFirst; id < kFirst + 3; ++id) {
        pos.addProduct(till.productById(id));
    }
    pos.setPartner(till.partner(7));
    pos._cart().loyaltyPoints = 500;
    pos._recompute();
    struct Case {
        QString language;
        QSize size;
        bool touch;
        double scale;
    };
    for (const Case& c : {Case{QStringLiteral("fr"), QSize(1366, 768), false, 1.6},
                          Case{QStringLiteral("fr"), QSize(1366, 768), false, 1.4},
                          Case{QStringLiteral("ar"), QSize(1280, 800), true, 1.6},
                          Case{QStringLiteral("ar"), QSize(1366, 768), true, 1.6}}) {
        SCOPED_TRACE(c.language.toStdString() + " " + std::to_string(c.size.width()) + (c.touch ? " touch " : " ") +
                     std::to_string(c.scale));
        test::applyTheme(c.language, c.scale, c.touch);
        test::SaleWindow sale;
        ASSERT_TRUE(sale.open(till.app.context()));
        sale.window->resize(c.size);
        SaleCartPanel& panel = *sale.screen->cartPanel();
        QListWidget* list = panel.lines();
        const auto wholeLines = [list] {
            int whole = 0;
            for (int row = 0; row < list->count(); ++row) {
                whole += list->viewport()->rect().contains(list->visualItemRect(list->item(row))) ? 1 : 0;
            }
            return whole;
        };
        ProductGrid* grid = sale.screen->grid();
        QListView* tiles = grid->view();
        // A whole tile, as tall as its least form at least: its name, code and price show.
        const auto wholeTile = [grid, tiles] {
            const QRect tile = tiles->visualRect(tiles->model()->index(0, 0));
            return tile.isValid() && tiles->viewport()->rect().contains(tile) &&
                   tile.height() >= grid->leastRowHeight();
        };
        const auto detailShown = [&panel] {
            for (QLabel* label : panel.findChildren<QLabel*>(QStringLiteral("untaxed"))) {
                if (label->isVisible()) {
                    return true;
                }
            }
            return false;
        };
        CORVEL_WAIT_TRUE(panel.findChild<LoyaltyStrip*>()->isVisible() && wholeLines() == 3 &&
                         panel.lineActions()->isVisible() && wholeTile());
        const bool details = panel.plan().details;
        EXPECT_EQ(detailShown(), details);
        const QString shot = QStringLiteral("grid-row-%1-%2-%3%4")
                                 .arg(c.language)
                                 .arg(qRound(c.scale * 100))
                                 .arg(c.size.width())
                                 .arg(c.touch ? QStringLiteral("-touch") : QString());
        test::saveShot(sale.window.get(), shot);

        EXPECT_FALSE(pos.scan(QStringLiteral("9900000000001")));
        QApplication::processEvents();
        CORVEL_WAIT_TRUE(wholeLines() == 3 && panel.lineActions()->isVisible() && wholeTile());
        EXPECT_EQ(panel.plan().details, details);
        EXPECT_EQ(detailShown(), details) << "the totals' details as the plan has them";
        test::saveShot(sale.window.get(), shot + QStringLiteral("-rejected-scan"));
    }
}

// A customer chosen at the largest zoom brings the loyalty strip, which makes the list shorter: the selected line,
// the one the line keys change, stays in view.
TEST_F(CartZoomTest, TheSelectedLineStaysInViewWhenTheLoyaltyStripShows) {
    PosController& pos = till.pos();
    for (int64_t id = kFirst; id < kFirst + 4; ++id) {
        pos.addProduct(till.productById(id));
    }
    test::applyTheme(QStringLiteral("fr"), 1.6, false);
    test::SaleWindow sale;
    ASSERT_TRUE(sale.open(till.app.context()));
    sale.window->resize(1366, 768);
    QTest::qWait(50);
    SaleCartPanel& panel = *sale.screen->cartPanel();
    QListWidget* list = panel.lines();
    const auto selectedInView = [&] {
        return list->viewport()->rect().contains(list->visualItemRect(list->item(list->count() - 1)));
    };
    CORVEL_WAIT_TRUE(selectedInView());
    // The list's own height: its view leaves blank the room of a row it cannot show whole.
    const int before = list->height();
    pos.setPartner(till.partner(7));
    pos._cart().loyaltyPoints = 500;
    pos._recompute();
    CORVEL_WAIT_TRUE(panel.findChild<LoyaltyStrip*>()->isVisible() && list->height() < before);
    // Scrolled to it once the list is laid out shorter (it stayed cut under the list's edge before).
    CORVEL_WAIT_TRUE(selectedInView());
}

}  // namespace
}  // namespace corvel
