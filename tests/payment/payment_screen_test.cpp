// The payment screen on an offline till: what it refuses before anything is sent, and the card that holds the
// cashier on the screen.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <functional>
#include <utility>

#include "l10n/s_delegate.h"
#include "state/pos_controller.h"
#include "support/app/applied_theme.h"
#include "support/app/sale_till.h"
#include "ui/controls/navigator.h"
#include "ui/controls/route.h"
#include "ui/screens/payment/payment_screen.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_applier.h"
#include "ui/theme/theme_builder.h"

namespace corvel::test {
namespace {

const S fr(QStringLiteral("fr"));

void settle(int ms = 30) {
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

struct OfflineTill {
    // before: what the sale holds before the screen opens.
    explicit OfflineTill(bool offlineSales, const std::function<void(SaleTill&)>& before = {}) {
        SaleTillOptions options;
        options.changeBoot = [offlineSales](Json& boot) {
            boot["payment_methods"] = Json::parse(R"([
              {"id": 1, "name": "Espèces", "type": "cash", "is_cash_count": true, "supported": true,
               "terminal": false},
              {"id": 2, "name": "Carte", "type": "bank", "is_cash_count": false, "supported": true,
               "terminal": "payzone"}])");
            boot["config"]["corvel_offline_sales"] = offlineSales;
        };
        till = std::make_unique<SaleTill>(options);
        till->start();
        till->pos().addProduct(till->productById(2), 2);
        if (before) {
            before(*till);
        }
        nav.resize(1280, 800);
        nav.show(new Route(Route::Kind::Page, new QWidget));
        screen = new PaymentScreen(till->app.context());
        nav.show(new Route(Route::Kind::Page, screen));
        nav.QWidget::show();
        settle();
    }
    ~OfflineTill() {
        nav.closeAll();
        settle();
        till->settle();
    }
    bool key(int key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        return screen->handleKey(event);
    }
    QString toast() { return nav.toasts().isShowing() ? nav.toasts().text() : QString(); }

    std::unique_ptr<SaleTill> till;
    Navigator nav;
    PaymentScreen* screen = nullptr;
};

TEST(PaymentScreen, OfflineRefusalsComeBeforeAnythingIsSent) {
    OfflineTill forbidden(false);
    ASSERT_EQ(forbidden.screen->entry().lines().size(), 1u);
    EXPECT_TRUE(forbidden.key(Qt::Key_Return));
    settle();
    EXPECT_EQ(forbidden.toast(), fr.t(QStringLiteral("err.OFFLINE_NOT_ALLOWED")));
    EXPECT_FALSE(forbidden.screen->busy());
    EXPECT_FALSE(forbidden.till->cart().isEmpty());

    OfflineTill allowed(true);
    EXPECT_TRUE(allowed.key(Qt::Key_F2));
    ASSERT_TRUE(allowed.screen->entry().lines()[0].method.isTerminal());
    allowed.key(Qt::Key_Return);
    settle();
    EXPECT_EQ(allowed.toast(), fr.t(QStringLiteral("terminal.offline")));
    EXPECT_FALSE(allowed.screen->busy());
    EXPECT_FALSE(allowed.screen->entry().lines()[0].approved);
}

TEST(PaymentScreen, AnApprovedCardHoldsTheCashierOnTheScreen) {
    OfflineTill till(true);
    till.key(Qt::Key_F2);
    PaymentLine card = till.screen->entry().lines()[0];
    card.approved = true;
    till.screen->entry().update(card);
    till.screen->refresh();
    EXPECT_TRUE(till.key(Qt::Key_Escape));
    EXPECT_FALSE(till.screen->leave());
    settle();
    EXPECT_EQ(till.toast(), fr.t(QStringLiteral("terminal.must_validate")));
    EXPECT_EQ(till.nav.depth(), 2) << "still on the payment screen";
    EXPECT_TRUE(till.key(Qt::Key_Delete));
    EXPECT_EQ(till.screen->entry().lines().size(), 1u) << "the approved line cannot be removed";

    // Without the approved card, Escape goes back to the cart.
    OfflineTill plain(true);
    EXPECT_TRUE(plain.key(Qt::Key_Escape));
    settle();
    EXPECT_EQ(plain.nav.depth(), 1);
}

// A card payment the sale kept from the terminal (after a crash, or a step back to the cart) comes back on the
// screen, and none of its keys lets it go without the terminal: Delete tells why (approved: the sale must be
// validated; unanswered and offline: the terminal cannot be reached to cancel it), another method's key adds a line
// beside it, typed figures do not change it, and Escape leaves it with the sale.
TEST(PaymentScreen, ACardPaymentKeptWithTheSaleComesBackAndItsKeysKeepIt) {
    for (const bool approved : {true, false}) {
        SCOPED_TRACE(approved ? "approved" : "unanswered");
        OfflineTill till(true, [approved](SaleTill& sale) {
            PaymentLine card(sale.app.controller().state().boot()->paymentMethods()[1], sale.state().totals().total);
            card.terminalRef = QStringLiteral("00001-002-0001");
            card.approved = approved;
            card.terminalSent = !approved;
            sale.pos().keepTerminalPayment(card);
        });
        const PaymentLine kept = till.till->cart().terminalPayments.at(0);
        ASSERT_EQ(till.screen->entry().lines().size(), 1u);
        EXPECT_EQ(till.screen->entry().lines()[0].uuid, kept.uuid);

        EXPECT_TRUE(till.key(Qt::Key_Delete));
        settle();
        EXPECT_EQ(till.toast(), fr.t(approved ? QStringLiteral("terminal.must_validate")
                                              : QStringLiteral("terminal.remove_offline")));
        ASSERT_EQ(till.screen->entry().lines().size(), 1u);
        QKeyEvent five(QEvent::KeyPress, Qt::Key_5, Qt::NoModifier, QStringLiteral("5"));
        till.screen->handleKey(five);
        EXPECT_EQ(till.screen->entry().lines()[0].amount, kept.amount) << "typed figures change nothing";
        EXPECT_TRUE(till.key(Qt::Key_F1));
        ASSERT_EQ(till.screen->entry().lines().size(), 2u) << "another method goes beside it";
        EXPECT_EQ(till.screen->entry().lines()[0].uuid, kept.uuid);
        till.screen->entry().select(kept.uuid);
        EXPECT_TRUE(till.key(Qt::Key_Delete));
        settle();
        EXPECT_EQ(till.screen->entry().lines()[0].uuid, kept.uuid);

        EXPECT_TRUE(till.key(Qt::Key_Escape));
        settle();
        EXPECT_EQ(till.nav.depth(), approved ? 2 : 1) << "back to the cart only while nothing is approved";
        ASSERT_EQ(till.till->cart().terminalPayments.size(), 1u) << "the sale keeps the payment";
        EXPECT_EQ(till.till->cart().terminalPayments[0].uuid, kept.uuid);
    }
}

// The sizes the style sheet would otherwise impose at each polish: a 72-pixel validate button and 60-pixel
// method buttons, whatever the theme's own minimum.
TEST(PaymentScreen, ValidateAndMethodButtonsKeepTheirHeight) {
    OfflineTill till(true);
    const Theme& theme = Theme::of(till.screen);
    EXPECT_GE(till.screen->validateButton()->height(), theme.px(72));
    const auto methods = till.screen->findChildren<QPushButton*>(QRegularExpression(QStringLiteral("^method_")));
    ASSERT_FALSE(methods.isEmpty());
    for (const QPushButton* method : methods) {
        EXPECT_GE(method->height(), theme.px(60)) << method->objectName().toStdString();
    }
}

// A line chosen after the screen is up brings a new keypad: the keys' column is made wide enough for it at every
// zoom and in both directions, so that no key lies past the edge of what scrolls above Validate.
TEST(PaymentScreen, EveryKeyOfTheKeypadIsInsideItsColumn) {
    for (const QString& language : {QStringLiteral("fr"), QStringLiteral("ar")}) {
        for (const double scale : {1.0, 1.6}) {
            SCOPED_TRACE(language.toStdString() + " " + std::to_string(scale));
            applyTheme(language, scale, true);
            OfflineTill till(true);
            till.key(Qt::Key_F2);
            settle(300);
            const auto* actions = till.screen->findChild<QScrollArea*>(QStringLiteral("paymentActions"));
            ASSERT_NE(actions, nullptr);
            const QRect viewport(actions->viewport()->mapToGlobal(QPoint(0, 0)), actions->viewport()->size());
            const auto keys = actions->findChildren<QPushButton*>(QRegularExpression(QStringLiteral("^key_")));
            ASSERT_FALSE(keys.isEmpty());
            int shown = 0;
            for (const QPushButton* key : keys) {
                // The keypad of the line chosen before waits, hidden, for its deletion.
                if (!key->isVisible()) {
                    continue;
                }
                ++shown;
                const QRect box(key->mapToGlobal(QPoint(0, 0)), key->size());
                EXPECT_GE(box.left(), viewport.left()) << key->objectName().toStdString();
                EXPECT_LE(box.right(), viewport.right()) << key->objectName().toStdString();
            }
            EXPECT_EQ(shown, 13) << "the keys and the backspace";
        }
    }
    applyTheme(QStringLiteral("fr"), 1.0, false);
}

// A till of the shop's usual methods, with cash rounded to the half dirham, and a cart of 13,05 DH.
struct ZoomedTill {
    ZoomedTill(const QString& language, bool touch, QSize size, bool customer) {
        applyTheme(language, 1.6, touch);
        SaleTillOptions options;
        options.changeBoot = [](Json& boot) {
            boot["payment_methods"] = Json::parse(R"([
              {"id": 1, "name": "Espèces", "type": "cash", "is_cash_count": true, "supported": true,
               "terminal": false},
              {"id": 2, "name": "Carte bancaire", "type": "bank", "is_cash_count": false, "supported": true,
               "terminal": "payzone"},
              {"id": 3, "name": "Virement bancaire", "type": "bank", "is_cash_count": false, "supported": true,
               "terminal": false}])");
            boot["config"]["can_invoice"] = true;
            boot["config"]["cash_rounding"] = true;
            boot["config"]["only_round_cash_method"] = true;
            boot["cash_rounding"] = Json{{"rounding", 0.5}, {"rounding_method", "HALF-UP"}};
        };
        till = std::make_unique<SaleTill>(options);
        till->start();
        till->pos().addProduct(till->productById(1), 2);
        till->pos().addProduct(till->productById(2), 3);
        till->pos().addProduct(till->productById(5), 4);
        if (customer) {
            till->pos().setPartner(till->partner(7));
        }
        window.resize(size);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        nav = new Navigator(&window);
        layout->addWidget(nav);
        screen = new PaymentScreen(till->app.context());
        nav->show(new Route(Route::Kind::Page, screen));
        window.show();
        settle(100);
    }
    ~ZoomedTill() {
        nav->closeAll();
        settle();
        till->settle();
        applyTheme(QStringLiteral("fr"), 1.0, false);
    }
    void key(int key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        screen->handleKey(event);
        settle(100);
    }
    // The part of widget the window shows: inside the window and each of its parents.
    QRect shown(const QWidget* widget) const {
        QRect rect(widget->mapTo(&window, QPoint(0, 0)), widget->size());
        for (const QWidget* at = widget->parentWidget(); at != nullptr; at = at->parentWidget()) {
            rect &= QRect(at->mapTo(&window, QPoint(0, 0)), at->size());
        }
        return rect;
    }
    bool whole(const QWidget* widget) const {
        return shown(widget) == QRect(widget->mapTo(&window, QPoint(0, 0)), widget->size());
    }
    // The screen's layout comes to rest over a few turns of the event loop, more on a slow machine: waits for the
    // state asked, and gives its last word.
    static bool waitUntil(const std::function<bool()>& state) {
        const QDeadlineTimer deadline(10000);
        while (!state() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return state();
    }
    // The payment lines' amounts the window shows whole, and those it shows cut.
    std::pair<int, int> amountsInView() const {
        int whole = 0;
        int cut = 0;
        for (const QLabel* amount : screen->findChildren<QLabel*>(QStringLiteral("lineAmount"))) {
            if (amount->isVisible() && !shown(amount).isEmpty()) {
                ++(this->whole(amount) ? whole : cut);
            }
        }
        return {whole, cut};
    }

    std::unique_ptr<SaleTill> till;
    QWidget window;
    Navigator* nav = nullptr;
    PaymentScreen* screen = nullptr;
};

// At the largest zoom, with cash and a bank transfer whose amount is typed and no customer yet, the keys' column
// holds its keys whole inside the window: the method's long name and the invoice's help wrap under the keys
// instead of widening the column past the window's edge, and the exact amount's key shows its whole text.
TEST(PaymentScreen, AtTheLargestZoomTheKeysColumnIsWholeWithALongMethodAndTheInvoiceHelp) {
    for (const QSize size : {QSize(1366, 768), QSize(1280, 800)}) {
        SCOPED_TRACE(std::to_string(size.width()));
        ZoomedTill till(QStringLiteral("fr"), false, size, false);
        till.screen->entry().setInput(QStringLiteral("5"));
        till.key(Qt::Key_F3);
        ASSERT_EQ(till.screen->entry().lines().size(), 2u);
        const auto* actions = till.screen->findChild<QScrollArea*>(QStringLiteral("paymentActions"));
        ASSERT_NE(actions, nullptr);
        int keys = 0;
        for (const QPushButton* key : actions->findChildren<QPushButton*>()) {
            if (key->isVisible()) {
                ++keys;
                EXPECT_TRUE(till.whole(key)) << key->objectName().toStdString() << " " << key->text().toStdString();
            }
        }
        EXPECT_GE(keys, 14) << "the keys, the backspace and the exact amount";
        // The keypad of the line chosen before waits, hidden, for its deletion.
        const QPushButton* exact = nullptr;
        for (const QPushButton* key : actions->findChildren<QPushButton*>(QStringLiteral("paymentExact"))) {
            exact = key->isVisible() ? key : exact;
        }
        ASSERT_NE(exact, nullptr);
        EXPECT_GE(exact->width(), exact->sizeHint().width()) << "the exact amount's whole text";
        bool titled = false;
        for (const QLabel* label : actions->findChildren<QLabel*>()) {
            if (!label->isVisible() || label->text().isEmpty()) {
                continue;
            }
            titled = titled || label->text().contains(QStringLiteral("Virement bancaire"));
            EXPECT_TRUE(till.whole(label)) << label->text().toStdString();
            EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
        }
        EXPECT_TRUE(titled) << "the method whose amount is typed is named";
        EXPECT_EQ(actions->horizontalScrollBar()->maximum(), 0) << "nothing lies past the column's side";
    }
}

// In Arabic touch mode at the largest zoom, cash and a card under the cash-rounding note: each line's amount is
// whole in view, as the note and the paid row give way.
TEST(PaymentScreen, AtTheLargestZoomEveryLinesAmountIsInViewInArabicTouchMode) {
    for (const QSize size : {QSize(1366, 768), QSize(1280, 800)}) {
        SCOPED_TRACE(std::to_string(size.width()));
        ZoomedTill till(QStringLiteral("ar"), true, size, true);
        till.screen->entry().setInput(QStringLiteral("10"));
        till.key(Qt::Key_F2);
        ASSERT_EQ(till.screen->entry().lines().size(), 2u);
        EXPECT_TRUE(ZoomedTill::waitUntil([&] { return till.amountsInView() == std::pair(2, 0); }))
            << till.amountsInView().first << " whole, " << till.amountsInView().second << " cut";
    }
}

// Lines added one by one at the largest zoom in Arabic touch mode, 300 in cash first, in a window short enough for
// the list to scroll: the line just added, whose amount the keys change, is whole in view, and no amount is ever
// shown cut at the list's edge (the list shows whole lines only).
TEST(PaymentScreen, TheNewLineIsInViewAndNoAmountIsCutAtTheListsEdge) {
    // Short enough that the list scrolls once the remaining row, at zero beside the change, gave it its room.
    ZoomedTill till(QStringLiteral("ar"), true, QSize(1280, 660), true);
    till.screen->entry().setInput(QStringLiteral("300"));
    for (const int key : {Qt::Key_F2, Qt::Key_F3}) {
        till.key(key);
        const size_t lines = till.screen->entry().lines().size();
        SCOPED_TRACE(std::to_string(lines) + " lines");
        ASSERT_EQ(till.screen->entry().selected().value_or(QString()), till.screen->entry().lines().back().uuid);
        const auto lastRow = [&] {
            const QWidget* last = nullptr;
            for (const QWidget* row : till.screen->findChildren<QWidget*>(QStringLiteral("paymentLine"))) {
                last = row->isVisible() ? row : last;
            }
            return last;
        };
        ZoomedTill::waitUntil([&] { return till.amountsInView().second == 0 && lastRow() && till.whole(lastRow()); });
        const QWidget* last = nullptr;
        for (const QWidget* row : till.screen->findChildren<QWidget*>(QStringLiteral("paymentLine"))) {
            const auto* amount = row->findChild<QLabel*>(QStringLiteral("lineAmount"));
            if (!row->isVisible() || amount == nullptr) {
                continue;
            }
            EXPECT_TRUE(till.whole(amount) || till.shown(amount).isEmpty())
                << amount->text().toStdString() << ": " << till.shown(amount).height() << " of " << amount->height();
            last = row;
        }
        ASSERT_NE(last, nullptr);
        EXPECT_TRUE(till.whole(last)) << "the line the keys change";
    }
    // A step of the wheel up: the list comes to rest on the line above, whole, and cuts none.
    auto* list = till.screen->findChild<QScrollArea*>(QStringLiteral("paymentLines"));
    ASSERT_NE(list, nullptr);
    const int before = list->verticalScrollBar()->value();
    ASSERT_GT(before, 0) << "the list shows its last line, not its first";
    const QPointF at(list->viewport()->width() / 2.0, 10);
    QWheelEvent wheel(at, list->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(list->viewport(), &wheel);
    const auto cut = [&] {
        for (const QLabel* amount : till.screen->findChildren<QLabel*>(QStringLiteral("lineAmount"))) {
            if (amount->isVisible() && !till.whole(amount) && !till.shown(amount).isEmpty()) {
                return true;
            }
        }
        return false;
    };
    const QDeadlineTimer deadline(5000);
    while ((list->verticalScrollBar()->value() == before || cut()) && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    EXPECT_LT(list->verticalScrollBar()->value(), before);
    EXPECT_FALSE(cut());
}

TEST(PaymentScreen, KeysOnlyWhileOnTop) {
    OfflineTill till(true);
    QKeyEvent digit(QEvent::KeyPress, Qt::Key_5, Qt::NoModifier, QStringLiteral("5"));
    EXPECT_TRUE(till.screen->handleKey(digit));
    EXPECT_EQ(till.screen->entry().typed(), QStringLiteral("5"));
    QKeyEvent letter(QEvent::KeyPress, Qt::Key_R, Qt::NoModifier, QStringLiteral("r"));
    EXPECT_FALSE(till.screen->handleKey(letter)) << "R alone is not the screen's";
    EXPECT_TRUE(till.key(Qt::Key_F8)) << "F8 is the screen's even without a method there";
    EXPECT_EQ(till.screen->entry().lines().size(), 1u);

    till.nav.show(new Route(Route::Kind::Dialog, new QWidget));
    settle();
    EXPECT_FALSE(till.screen->handleKey(digit)) << "a dialog on top takes the keys";
    EXPECT_EQ(till.screen->entry().typed(), QStringLiteral("5"));
}

}  // namespace
}  // namespace corvel::test
