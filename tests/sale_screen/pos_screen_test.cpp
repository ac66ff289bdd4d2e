// The real sale screen over a till that sells offline: keys sent to the window with explicit time stamps, taps on
// tiles and categories, the search field's debounce and focus, notices as toasts.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include "core/fmt.h"
#include "data/store/sqlite_connection.h"
#include "l10n/tr_context.h"
#include "sale_window.h"
#include "support/app/sale_till.h"
#include "support/qt_wait.h"
#include "support/run_task.h"
#include "ui/controls/navigator.h"
#include "ui/controls/route.h"
#include "ui/controls/toast_host.h"
#include "ui/screens/pos/category_bar.h"
#include "ui/screens/pos/customer_dialog.h"
#include "ui/screens/pos/main_menu.h"
#include "ui/screens/pos/pos_header.h"
#include "ui/screens/pos/pos_screen.h"
#include "ui/screens/pos/product_grid.h"
#include "ui/screens/pos/sale_cart_panel.h"

namespace corvel {
namespace {

using test::SaleShop;
using test::SaleTill;
using test::SaleTillOptions;

constexpr const char* kCafeCode = "3760001000011";

SaleTillOptions shop(bool manager = true) {
    SaleTillOptions options;
    if (!manager) {
        // A basic cashier who may not remove lines (nor, by default, make returns), without manager validation.
        options.settings = options.settings.copyWith(
            {.permissions = PermissionTable().set(Perm::removeLine, false, false).withValidation(false)});
    }
    options.changeBoot = [manager](Json& boot) {
        boot["user"]["is_pos_manager"] = manager;
        boot["pos_categories"] = Json::parse(R"([
            {"id": 1, "name": "Boissons", "parent_id": false, "sequence": 1, "color": 4},
            {"id": 2, "name": "Chaudes", "parent_id": 1, "sequence": 1},
            {"id": 3, "name": "Hygiène", "parent_id": false, "sequence": 2}])");
    };
    options.products = SaleShop::products();
    options.products[0]["barcode"] = kCafeCode;
    options.products[0]["pos_categ_ids"] = Json::array({2});
    options.products[1]["pos_categ_ids"] = Json::array({1});
    options.products[4]["pos_categ_ids"] = Json::array({3});
    options.cafeOnHand = 20;
    return options;
}

class PosScreenTest : public ::testing::Test {
protected:
    explicit PosScreenTest(bool manager = true) : till(shop(manager)) {}
    explicit PosScreenTest(SaleTillOptions options) : till(std::move(options)) {}

    void SetUp() override {
        till.start();
        ASSERT_TRUE(till.app.controller().state().canSell());
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        nav = new Navigator(window.get());
        layout->addWidget(nav);
        screen = new PosScreen(till.app.context());
        route = nav->show(new Route(Route::Kind::Page, screen));
        window->resize(1280, 800);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->activateWindow();
        CORVEL_WAIT_TRUE(screen->searchField()->hasFocus());
        // The till opened offline, which the screen tells first: the tests read the toasts of their own steps.
        nav->toasts().hide();
    }

    void TearDown() override {
        window.reset();
        till.settle();
    }

    // One key press (and its release) as the platform delivers it to the window, at time nowMs.
    void key(int code, const QString& text = {}, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent press(QEvent::KeyPress, code, modifiers, text);
        press.setTimestamp(static_cast<quint64>(nowMs));
        QCoreApplication::sendEvent(window->windowHandle(), &press);
        QKeyEvent release(QEvent::KeyRelease, code, modifiers, text);
        release.setTimestamp(static_cast<quint64>(nowMs));
        QCoreApplication::sendEvent(window->windowHandle(), &release);
    }
    void keys(const QString& text, int gapMs) {
        for (const QChar c : text) {
            nowMs += gapMs;
            const int code = c.isDigit()             ? Qt::Key_0 + (c.unicode() - u'0')
                             : c == QLatin1Char('*') ? Qt::Key_Asterisk
                                                     : c.toUpper().unicode();
            key(code, QString(c));
        }
    }
    void enter(int afterMs) {
        nowMs += afterMs;
        key(Qt::Key_Return, QStringLiteral("\r"));
    }
    void keypad(QChar c) {
        nowMs += 40;
        key(Qt::Key_0 + (c.unicode() - u'0'), QString(c), Qt::KeypadModifier);
    }
    QString gridNames() {
        QStringList names;
        for (int i = 0; i < screen->grid()->count(); ++i) {
            names << screen->grid()->view()->model()->index(i, 0).data().toString();
        }
        return names.join(QLatin1Char(','));
    }

    SaleTill till;
    std::unique_ptr<QWidget> window;
    Navigator* nav = nullptr;
    PosScreen* screen = nullptr;
    Route* route = nullptr;
    int64_t nowMs = 5'000'000;
};

// A card payment the terminal still holds, as a crash leaves it: every key and button of the sale that would remove
// its line, make it a return or clear the sale ends in the sale controller's one rule, which refuses it with the
// reason; the line, the payment and the held sale stay as they were. Offline, F4 parks the sale with its payment.
TEST_F(PosScreenTest, EveryKeyOverAKeptCardPaymentEndsInTheSameRefusal) {
    PosController& pos = till.pos();
    pos.addProduct(till.productById(5));
    ASSERT_TRUE(pos.holdCurrent());
    pos.addProduct(till.productById(2));
    PaymentLine card(
        PaymentMethodInfo(Json::parse(R"({"id": 3, "name": "Carte", "type": "bank", "terminal": "corvel"})")),
        till.state().totals().total);
    card.terminalRef = QStringLiteral("00001-002-0001");
    card.terminalSent = true;
    pos.keepTerminalPayment(card);
    QApplication::processEvents();
    nav->toasts().hide();
    const QString reason = TrContext::tr(screen, QStringLiteral("pos.msg_card_payment_kept"));
    const auto refused = [&](const char* what) {
        SCOPED_TRACE(what);
        CORVEL_WAIT_TRUE(nav->toasts().isShowing());
        EXPECT_EQ(nav->toasts().text(), reason);
        ASSERT_EQ(till.cart().lines.size(), 1u);
        EXPECT_EQ(till.cart().lines[0].qty, 1);
        EXPECT_EQ(till.cart().terminalPayments.size(), 1u);
        EXPECT_EQ(till.state().held().size(), 1u);
        nav->toasts().hide();
        QApplication::processEvents();
    };
    key(Qt::Key_Delete);
    refused("Delete");
    nowMs += 2000;
    key(Qt::Key_Minus, QStringLiteral("-"), Qt::KeypadModifier);
    refused("keypad minus");
    nowMs += 2000;
    keys(QStringLiteral("*0"), 200);
    enter(200);
    refused("*0");
    nowMs += 2000;
    key(Qt::Key_Slash, QStringLiteral("/"), Qt::KeypadModifier);
    refused("a return");
    nowMs += 2000;
    key(Qt::Key_Delete, {}, Qt::ControlModifier);
    refused("Ctrl+Delete");
    pos.selectLine(till.lineAt(0));
    QApplication::processEvents();
    QPushButton* remove = nullptr;
    for (QPushButton* button : window->findChildren<QPushButton*>(QStringLiteral("lineAction7"))) {
        remove = button->isVisible() ? button : remove;
    }
    ASSERT_NE(remove, nullptr);
    QTest::mouseClick(remove, Qt::LeftButton);
    refused("the line's remove button");
    QPushButton* minus = nullptr;
    for (QPushButton* button : window->findChildren<QPushButton*>(QStringLiteral("lineAction0"))) {
        minus = button->isVisible() ? button : minus;
    }
    ASSERT_NE(minus, nullptr);
    QTest::mouseClick(minus, Qt::LeftButton);
    refused("the line's minus button");

    // The till works offline: the terminal cannot be asked, so F4 sets the sale aside with its payment, and says so.
    nowMs += 2000;
    key(Qt::Key_F4);
    CORVEL_WAIT_TRUE(nav->toasts().isShowing());
    EXPECT_TRUE(nav->toasts().text().startsWith(
        TrContext::tr(screen, QStringLiteral("pos.msg_held_card_aside")).section(QLatin1Char('('), 0, 0)));
    EXPECT_TRUE(till.cart().isEmpty());
    ASSERT_EQ(till.state().held().size(), 2u);
    EXPECT_EQ(PosController::heldCardPayments(till.state().held()[1]).size(), 1u);
}

TEST_F(PosScreenTest, ScriptedKeyboardSession) {
    // A scanner burst with a quantity prefix, Enter 10 ms after the last character: one line of 3.
    keys(QStringLiteral("3*") + kCafeCode, 10);
    enter(10);
    ASSERT_EQ(till.cart().lines.size(), 1u);
    EXPECT_EQ(till.cart().lines[0].product.id(), 1);
    EXPECT_EQ(till.cart().lines[0].qty, 3);
    EXPECT_EQ(screen->searchField()->text(), QString());

    // Keypad digits set the selected line's quantity once the buffer's delay has passed; Escape restores it.
    nowMs += 2000;
    keypad(QLatin1Char('5'));
    EXPECT_EQ(till.cart().lines[0].qty, 3);
    CORVEL_WAIT_EQ(till.cart().lines[0].qty, 5.0);
    nowMs += 200;
    key(Qt::Key_Escape);
    EXPECT_EQ(till.cart().lines[0].qty, 3);

    // A word typed by hand with one hit adds it on Enter and empties the field.
    nowMs += 2000;
    keys(QStringLiteral("savon"), 150);
    EXPECT_EQ(screen->searchField()->text(), QStringLiteral("savon"));
    enter(150);
    ASSERT_EQ(till.cart().lines.size(), 2u);
    EXPECT_EQ(till.cart().lines[1].product.id(), 5);
    EXPECT_EQ(screen->searchField()->text(), QString());

    // The same keys while a dialog is on top do nothing to the sale.
    auto* dialog = new Route(Route::Kind::Dialog, new QLabel(QStringLiteral("Dialogue")));
    auto task = nav->push(dialog);
    QApplication::processEvents();
    nowMs += 2000;
    keys(QStringLiteral("3*") + kCafeCode, 10);
    enter(10);
    keypad(QLatin1Char('9'));
    key(Qt::Key_F4);
    key(Qt::Key_Delete);
    QTest::qWait(200);
    EXPECT_EQ(till.cart().lines.size(), 2u);
    EXPECT_EQ(till.cart().lines[0].qty, 3);
    EXPECT_TRUE(till.state().held().empty());
    dialog->cancel();
    QApplication::processEvents();

    // Back on top, F4 parks the sale; Ctrl with the equals key zooms in; the clock shows the till's time.
    key(Qt::Key_F4);
    EXPECT_TRUE(till.cart().lines.empty());
    EXPECT_EQ(till.state().held().size(), 1u);
    key(Qt::Key_Equal, {}, Qt::ControlModifier);
    CORVEL_WAIT_EQ(till.app.settings().state().uiScale(), 1.1);
    EXPECT_EQ(screen->header()->clockText(), Fmt::time(till.app.clock.nowLocal()));
}

// Six customers named Fassi, besides the shop's own.
SaleTillOptions sixFassi() {
    SaleTillOptions options = shop();
    for (int i = 1; i <= 6; ++i) {
        options.partners.push_back(Json{{"id", 40 + i}, {"name", "Fassi " + std::to_string(i)}});
    }
    return options;
}

class CustomerKeysTest : public PosScreenTest {
protected:
    CustomerKeysTest() : PosScreenTest(sixFassi()) {}

    // F2 and a name searched with Enter: the dialog with its answer.
    CustomerDialog* searched(const QString& name) {
        if (!QTest::qWaitFor([&] { return nav->findChild<CustomerDialog*>() == nullptr; })) {
            return nullptr;
        }
        nowMs += 1000;
        key(Qt::Key_F2);
        CustomerDialog* dialog = nullptr;
        if (!QTest::qWaitFor([&] {
                dialog = nav->findChild<CustomerDialog*>(QStringLiteral("customerDialog"));
                return dialog != nullptr && dialog->searchField()->hasFocus();
            })) {
            return nullptr;
        }
        keys(name, 150);
        enter(150);
        return QTest::qWaitFor([&] { return dialog->list()->count() == 6 && !dialog->model().busy(); }) ? dialog
                                                                                                        : nullptr;
    }
};

// A keyboard-first till works the customer dialog from the keys alone: Down leaves the search field for the results
// and Enter picks the highlighted customer, in the list or in the field (it ran the search again and left the focus
// in the field).
TEST_F(CustomerKeysTest, DownGoesIntoTheResultsAndEnterPicksTheHighlightedCustomer) {
    CustomerDialog* dialog = searched(QStringLiteral("Fassi"));
    ASSERT_NE(dialog, nullptr);
    QListWidget* list = dialog->list();
    nowMs += 300;
    key(Qt::Key_Down);
    EXPECT_TRUE(list->hasFocus());
    EXPECT_EQ(list->currentRow(), 0);
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    EXPECT_EQ(list->currentRow(), 2);
    EXPECT_TRUE(list->currentItem()->isSelected()) << "the highlight shows";
    enter(300);
    CORVEL_WAIT_TRUE(till.cart().partner.has_value());
    EXPECT_EQ(till.cart().partner->id(), 43) << "the third Fassi";

    // Again, Up from the first row back to the field; Enter there picks the highlighted row while the text is the
    // one the list answers, and searches once it changed.
    dialog = searched(QStringLiteral("Fassi"));
    ASSERT_NE(dialog, nullptr);
    list = dialog->list();
    key(Qt::Key_Down);
    EXPECT_EQ(list->currentRow(), 2) << "into the list at the current customer's row";
    key(Qt::Key_Up);
    key(Qt::Key_Up);
    key(Qt::Key_Up);
    EXPECT_TRUE(dialog->searchField()->hasFocus()) << "Up from the first row";
    EXPECT_EQ(list->currentRow(), -1);
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    ASSERT_EQ(list->currentRow(), 1);
    keys(QStringLiteral(" "), 150);
    EXPECT_TRUE(dialog->searchField()->hasFocus()) << "typing goes back to the field";
    EXPECT_EQ(dialog->searchField()->text(), QStringLiteral("Fassi "));
    nowMs += 150;
    key(Qt::Key_Backspace);
    EXPECT_EQ(dialog->searchField()->text(), QStringLiteral("Fassi"));
    enter(100);
    CORVEL_WAIT_TRUE(till.cart().partner && till.cart().partner->id() == 42);

    // A text changed since the search: Enter searches it, and picks nobody.
    dialog = searched(QStringLiteral("Fassi"));
    ASSERT_NE(dialog, nullptr);
    key(Qt::Key_Down);
    keys(QStringLiteral(" 5"), 150);
    enter(100);
    CORVEL_WAIT_TRUE(dialog->list()->count() == 1 && !dialog->model().busy());
    EXPECT_EQ(till.cart().partner->id(), 42) << "nobody picked";
    key(Qt::Key_Down);
    enter(300);
    CORVEL_WAIT_TRUE(till.cart().partner->id() == 45);
}

class BasicCashierTest : public PosScreenTest {
protected:
    BasicCashierTest() : PosScreenTest(false) {}
};

TEST_F(BasicCashierTest, KeysAndTypedFormsAskTheirButtonsPermission) {
    till.pos().addProduct(till.productById(2));
    ASSERT_EQ(till.cart().lines.size(), 1u);
    auto refused = [&](const char* what) {
        SCOPED_TRACE(what);
        QApplication::processEvents();
        EXPECT_EQ(till.cart().lines.size(), 1u);
        EXPECT_EQ(till.cart().lines[0].qty, 1);
        EXPECT_TRUE(nav->toasts().isShowing());
        EXPECT_EQ(nav->toasts().kind(), ToastKind::Warning);
        nav->toasts().hide();
    };
    // A minus on a quantity-1 line removes it: refused like the remove button.
    key(Qt::Key_Minus, QStringLiteral("-"), Qt::KeypadModifier);
    refused("keypad minus");
    key(Qt::Key_Delete);
    refused("Delete");
    key(Qt::Key_Slash, QStringLiteral("/"), Qt::KeypadModifier);
    refused("keypad divide makes a return");
    keys(QStringLiteral("*0"), 200);
    enter(200);
    refused("*0");
    keys(QStringLiteral("*-1"), 200);
    enter(200);
    refused("*-1");
    // What needs no permission still works.
    key(Qt::Key_Plus, QStringLiteral("+"), Qt::KeypadModifier);
    EXPECT_EQ(till.cart().lines[0].qty, 2);
}

TEST_F(PosScreenTest, SearchDebounceEnterAndNotices) {
    EXPECT_EQ(gridNames(), QStringLiteral("Café,Pommes,Savon,Thé"));  // "Divers" is an open-price product

    // Typed by hand: the grid follows 180 ms after the last character.
    keys(QStringLiteral("th"), 200);
    EXPECT_TRUE(screen->queryWaiting());
    EXPECT_EQ(screen->queryDelay(), PosScreen::kQueryDelayMs);
    CORVEL_WAIT_EQ(gridNames(), QStringLiteral("Thé"));

    // At scanner speed: 600 ms.
    key(Qt::Key_Escape);
    EXPECT_EQ(gridNames(), QStringLiteral("Café,Pommes,Savon,Thé"));
    nowMs += 2000;
    keys(QStringLiteral("zzz"), 10);
    EXPECT_EQ(screen->queryDelay(), PosScreen::kScannerQueryDelayMs);

    // Enter on a text that adds nothing keeps it and filters at once.
    key(Qt::Key_Escape);
    nowMs += 2000;
    keys(QStringLiteral("xq"), 200);
    enter(200);
    EXPECT_EQ(screen->searchField()->text(), QStringLiteral("xq"));
    EXPECT_FALSE(screen->queryWaiting());
    EXPECT_EQ(screen->grid()->emptyText(), QStringLiteral("Aucun article ne correspond."));

    // The field's clearing key shows with its text, over the field's whole height, and clears it.
    auto* clear = screen->searchField()->findChild<QToolButton*>(QStringLiteral("posSearchClear"));
    ASSERT_NE(clear, nullptr);
    EXPECT_TRUE(clear->isVisible());
    EXPECT_EQ(clear->height(), screen->searchField()->height());
    EXPECT_LE(clear->x() + clear->width(), screen->searchField()->width());
    QTest::mouseClick(clear, Qt::LeftButton);
    EXPECT_EQ(screen->searchField()->text(), QString());
    EXPECT_FALSE(clear->isVisible());
    CORVEL_WAIT_EQ(gridNames(), QStringLiteral("Café,Pommes,Savon,Thé"));
    CORVEL_WAIT_TRUE(screen->searchField()->hasFocus());

    // An unknown code is shown as a warning toast, every time.
    key(Qt::Key_Escape);
    nowMs += 2000;
    keys(QStringLiteral("9999999999999"), 10);
    enter(10);
    EXPECT_TRUE(nav->toasts().isShowing());
    EXPECT_EQ(nav->toasts().kind(), ToastKind::Warning);
    EXPECT_TRUE(nav->toasts().text().contains(QStringLiteral("9999999999999")));
    nav->toasts().hide();
    nowMs += 2000;
    keys(QStringLiteral("9999999999999"), 10);
    enter(10);
    EXPECT_TRUE(nav->toasts().isShowing());
}

TEST_F(PosScreenTest, WithoutSearchAsYouTypeOnlyEnterFilters) {
    test::runTask(till.app.settings().update(till.app.settings().state().copyWith({.searchAsYouType = false})));
    keys(QStringLiteral("th"), 200);
    QTest::qWait(250);
    EXPECT_EQ(gridNames(), QStringLiteral("Café,Pommes,Savon,Thé"));
    keys(QStringLiteral("x"), 200);
    enter(200);
    EXPECT_EQ(screen->grid()->emptyText(), QStringLiteral("Aucun article ne correspond."));
    key(Qt::Key_Escape);
    EXPECT_EQ(gridNames(), QStringLiteral("Café,Pommes,Savon,Thé"));
}

// Without categories nothing resizes the grid after its first layout: the tiles must take the view's real width
// from the start, not the width the view had before it was laid out.
TEST(PosScreenGrid, TilesFillTheViewFromTheFirstLayout) {
    SaleTill till;
    till.start();
    test::SaleWindow window;
    ASSERT_TRUE(window.open(till.app.context()));
    ProductGrid* grid = window.screen->grid();
    ASSERT_GT(grid->count(), 0);
    const int viewport = grid->view()->viewport()->width();
    const int filled = grid->columns() * grid->tileRect(0).width();
    EXPECT_GT(filled, viewport * 8 / 10) << grid->columns() << " columns of " << grid->tileRect(0).width()
                                         << " px in a view of " << viewport << " px";
    EXPECT_LE(filled, viewport);
    window.window.reset();
    till.settle();
}

// "Full screen" from the main menu is saved once the window is full screen, as from the settings' switch: a
// window the window manager does not make so (here, one not on screen) keeps the setting as it was, and the cashier
// is told. The menu saved the setting first, so the next start opened a window it had never been.
TEST_F(PosScreenTest, TheMenusFullScreenIsSavedOnceTheWindowIsSo) {
    std::vector<QString> told;
    QObject::connect(&nav->toasts(), &ToastHost::shown, nav, [&told](const QString& text) { told.push_back(text); });
    window->hide();
    test::runTask(screen->mainMenu()->choose(QStringLiteral("fullscreen")));
    EXPECT_FALSE(till.app.settings().state().fullScreen());
    EXPECT_FALSE(window->isFullScreen());
    CORVEL_WAIT_TRUE(!told.empty());
    EXPECT_EQ(told.back(), TrContext::tr(screen, QStringLiteral("menu.fullscreen_refused")));

    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    test::runTask(screen->mainMenu()->choose(QStringLiteral("fullscreen")));
    EXPECT_TRUE(till.app.settings().state().fullScreen());
    EXPECT_TRUE(window->isFullScreen());
    test::runTask(screen->mainMenu()->choose(QStringLiteral("fullscreen")));
    EXPECT_FALSE(till.app.settings().state().fullScreen());
    EXPECT_FALSE(window->isFullScreen());
}

TEST_F(PosScreenTest, ANewScreenStartsWithAnEmptySearch) {
    keys(QStringLiteral("th"), 200);
    CORVEL_WAIT_EQ(till.state().query(), QStringLiteral("th"));
    // The lock and unlock make the screen again.
    route->finish({});
    QApplication::processEvents();
    screen = new PosScreen(till.app.context());
    route = nav->show(new Route(Route::Kind::Page, screen));
    CORVEL_WAIT_TRUE(screen->searchField()->hasFocus());
    EXPECT_EQ(till.state().query(), QString());
    EXPECT_EQ(gridNames(), QStringLiteral("Café,Pommes,Savon,Thé"));
    EXPECT_TRUE(screen->keys().qtyBuffer().isEmpty());
}

TEST_F(PosScreenTest, TapsKeepTheFocusInTheSearchField) {
    // A category tap filters the grid with the sub-categories; the tile takes no focus.
    CategoryTileButton* boissons = screen->categoryBar()->tiles(0).at(1);
    QTest::mouseClick(boissons, Qt::LeftButton);
    EXPECT_EQ(gridNames(), QStringLiteral("Café,Thé"));
    EXPECT_EQ(screen->categoryBar()->tiles(1).size(), 1u);  // Chaudes
    EXPECT_TRUE(screen->searchField()->hasFocus());

    // A tile tap adds its product; focus moved elsewhere comes back 150 ms later.
    const QRect tile = screen->grid()->tileRect(1);
    QTest::mouseClick(screen->grid()->view()->viewport(), Qt::LeftButton, {},
                      screen->grid()->view()->viewport()->mapFrom(screen->grid(), tile.center()));
    ASSERT_EQ(till.cart().lines.size(), 1u);
    EXPECT_EQ(till.cart().lines[0].product.id(), 2);
    screen->cartPanel()->setFocus();
    CORVEL_WAIT_TRUE(screen->searchField()->hasFocus());

    // Under a dialog the focus is never pulled back to the search field.
    auto* button = new QPushButton(QStringLiteral("OK"));
    auto* dialog = new Route(Route::Kind::Dialog, button);
    auto task = nav->push(dialog);
    QApplication::processEvents();
    button->setFocus();
    QTest::qWait(250);
    EXPECT_FALSE(screen->searchField()->hasFocus());
    dialog->cancel();
    CORVEL_WAIT_TRUE(screen->searchField()->hasFocus());

    // Another text field keeps its focus.
    auto* other = new QLineEdit(screen);
    other->show();
    other->setFocus();
    QTest::qWait(250);
    EXPECT_TRUE(other->hasFocus());
}

TEST_F(PosScreenTest, TheClockKeepsToTheMinuteAndIsRightAgainWhenTheScreenComesBack) {
    // The next tick comes just after the minute changes, wherever in the minute the last one fell.
    const struct {
        QTime at;
        int delayMs;
    } ticks[] = {{QTime(8, 57, 40), 20'250}, {QTime(8, 57, 0), 60'250}, {QTime(8, 59, 59, 900), 350}};
    for (const auto& tick : ticks) {
        EXPECT_EQ(PosScreen::msToNextMinute(QDateTime(QDate(2026, 12, 15), tick.at)), tick.delayMs)
            << tick.at.toString().toStdString();
    }
    const auto setLocal = [this](QTime time) {
        till.app.clock.setNowUtc(QDateTime(QDate(2026, 12, 15), time, Qt::LocalTime).toUTC());
    };
    setLocal(QTime(8, 57, 40));
    screen->clockTick();
    EXPECT_EQ(screen->header()->clockText(), Fmt::time(QDateTime(QDate(2026, 12, 15), QTime(8, 57))));
    EXPECT_TRUE(screen->clockTicking());
    EXPECT_EQ(screen->clockTickDelay(), 20'250);

    // Two minutes on the payment page: back on the sale screen the header says the time at once.
    auto* payment = new Route(Route::Kind::Page, new QLabel(QStringLiteral("Paiement")));
    nav->show(payment);
    CORVEL_WAIT_TRUE(!screen->isVisible());
    setLocal(QTime(8, 59, 40));
    payment->finish({});
    CORVEL_WAIT_TRUE(screen->isVisible());
    EXPECT_EQ(screen->header()->clockText(), Fmt::time(QDateTime(QDate(2026, 12, 15), QTime(8, 59))));
    EXPECT_EQ(screen->clockTickDelay(), 20'250);
}

// A notice published while the point of sale loads, before the sale screen exists (a held list that could not be
// read), is told once the screen is up, and once only: a screen built again does not repeat it.
TEST(PosScreenStart, ANoticeOfTheLoadIsToldOnceTheScreenExists) {
    SaleTill till(shop());
    till.start();
    till.pos().addProduct(till.productById(2));
    ASSERT_TRUE(till.pos().holdCurrent());
    till.settle();
    {
        SqliteConnection other(till.app.folder.databasePath().toStdString(), SqliteConnection::Mode::readWrite);
        ASSERT_EQ(other.execute("UPDATE kv SET value = '{not json' WHERE key = 'held.1'"), 1);
    }
    till.restart();
    till.start();
    till.settle();
    ASSERT_TRUE(till.state().message());
    ASSERT_EQ(till.state().message()->key, QStringLiteral("pos.msg_held_list_unreadable"));

    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* nav = new Navigator(&window);
    layout->addWidget(nav);
    auto* screen = new PosScreen(till.app.context());
    nav->show(new Route(Route::Kind::Page, screen));
    window.resize(1280, 800);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QString told = TrContext::tr(screen, QStringLiteral("pos.msg_held_list_unreadable"));
    const auto shown = [&] { return nav->toasts().text() == told || nav->toasts().waiting().contains(told); };
    EXPECT_TRUE(shown());

    nav->toasts().hide();
    nav->show(new Route(Route::Kind::Page, new PosScreen(till.app.context())));
    QApplication::processEvents();
    EXPECT_FALSE(shown());
    window.close();
    till.settle();
}

}  // namespace
}  // namespace corvel
