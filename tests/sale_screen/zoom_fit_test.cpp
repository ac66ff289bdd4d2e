// The sale screen over a full sale at the large zooms and in touch mode, where room is scarce: where its notices
// lie, and the search field's hint.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPointer>
#include <QScrollBar>
#include <QToolButton>
#include <QWheelEvent>

#include "data/models/employee_info.h"
#include "l10n/s.h"
#include "sale_window.h"
#include "support/app/applied_theme.h"
#include "support/app/sale_till.h"
#include "support/qt_wait.h"
#include "ui/automation/layout_overlap.h"
#include "ui/automation/sight_check.h"
#include "ui/controls/dialog_card.h"
#include "ui/controls/least_height.h"
#include "ui/controls/numeric_keypad.h"
#include "ui/controls/route.h"
#include "ui/screens/common/screen_tasks.h"
#include "ui/screens/pos/cart_line_delegate.h"
#include "ui/screens/pos/category_bar.h"
#include "ui/screens/pos/pos_header.h"
#include "ui/screens/pos/sale_cart_panel.h"
#include "ui/screens/settings/label_printing.h"
#include "ui/screens/startup/lock_screen.h"
#include "ui/screens/startup/pin_login.h"

namespace corvel {
namespace {

// Enough products to fill the tiles and give the cart more lines than it shows.
test::SaleTillOptions fullShop() {
    test::SaleTillOptions options;
    for (int i = 0; i < 24; ++i) {
        options.products.push_back(test::SaleShop::product(100 + i, "Article " + std::to_string(i + 1), 1.25 + i));
    }
    return options;
}

QRect inNav(const Navigator* nav, const QWidget* widget, QRect rect) {
    return QRect(widget->mapTo(nav, rect.topLeft()), rect.size());
}

class ZoomFitTest : public ::testing::Test {
protected:
    void SetUp() override { till.start(); }
    void TearDown() override { test::applyTheme(QStringLiteral("fr"), 1.0, false); }

    test::SaleTill till{fullShop()};
};

// The held sale's recall notice, the longest the sale screen raises, over a short sale and over a customer's with a
// reward, its last line selected: never over that line nor the shop's and the session's names (at 160 % it lay
// over the shop's name).
TEST_F(ZoomFitTest, ANoticeLeavesTheSelectedLineAndTheHeaderNamesInView) {
    const struct {
        const char* language;
        double scale;
        bool touch;
        QSize window;
    } cases[] = {
        {"fr", 1.0, false, QSize(1366, 768)}, {"fr", 1.6, false, QSize(1366, 768)}, {"ar", 1.0, true, QSize(1280, 800)},
        {"ar", 1.4, true, QSize(1280, 800)},  {"ar", 1.6, true, QSize(1280, 800)},
    };
    for (const auto& c : cases) {
        for (const auto& [count, customer] : {std::pair{3, false}, std::pair{3, true}, std::pair{10, true}}) {
            const QString language = QString::fromLatin1(c.language);
            SCOPED_TRACE(std::string(c.language) + " " + std::to_string(c.scale) + (c.touch ? " touch " : " ") +
                         std::to_string(count) + (customer ? " lines, a customer" : " lines"));
            test::applyTheme(language, c.scale, c.touch);
            test::SaleWindow sale;
            ASSERT_TRUE(sale.open(till.app.context()));
            sale.window->resize(c.window);
            PosController& pos = till.pos();
            pos.clearCart();
            // A customer's sale: the customer and the loyalty strip take their rows too.
            if (customer) {
                pos.setPartner(till.partner(7));
            }
            for (int i = 0; i < count; ++i) {
                pos.addProduct(till.productById(100 + i));
            }
            if (customer) {
                // With a reward claimed: its row under the lines.
                pos._cart().loyaltyPoints = 500;
                pos._recompute();
                pos.applyReward(pos.loyaltyProgram()->rewards[0]);
                pos.selectLine(till.lineAt(size_t(count) - 1));
            }
            QListWidget* lines = sale.screen->cartPanel()->lines();
            const auto chosen = [lines]() -> QListWidgetItem* {
                for (int row = 0; row < lines->count(); ++row) {
                    if (lines->item(row)->data(CartLineDelegate::selectedRole).toBool()) {
                        return lines->item(row);
                    }
                }
                return nullptr;
            };
            CORVEL_WAIT_TRUE(lines->count() == count + (customer ? 1 : 0) && chosen() != nullptr);
            QApplication::processEvents();
            const QString text = S(language).t(QStringLiteral("pos.msg_recalled_rewards_removed"),
                                               {{QStringLiteral("label"), QStringLiteral("#1")}});
            sale.nav->toasts().show(text, ToastKind::Warning);
            // The page lays out again when the notice needs room of its own.
            for (int i = 0; i < 5; ++i) {
                QApplication::processEvents();
            }
            const QRect bar = sale.nav->toasts().bar()->geometry();
            QListWidgetItem* selected = chosen();
            const QRect line = inNav(sale.nav, lines->viewport(), lines->visualItemRect(selected)) &
                               inNav(sale.nav, lines->viewport(), lines->viewport()->rect());
            EXPECT_FALSE(line.isEmpty()) << "the selected line is in view";
            EXPECT_FALSE(bar.intersects(line)) << "bar " << bar.x() << "," << bar.y() << " " << bar.width() << "x"
                                               << bar.height() << " line " << line.x() << "," << line.y();
            for (const char* name : {"headerCompany", "headerPlace", "headerSession", "headerLogo"}) {
                const QLabel* label = sale.screen->header()->findChild<QLabel*>(QString::fromLatin1(name));
                ASSERT_NE(label, nullptr) << name;
                if (label->isVisible()) {
                    EXPECT_FALSE(bar.intersects(inNav(sale.nav, label, label->rect()))) << name;
                }
            }
            sale.nav->toasts().hide();
        }
    }
}

// What the sale screen names as never under a notice, each shown part in the navigator's coordinates: every shown
// row of the cart (not only the selected one; only that one where the screen keeps no place for notices, too short
// at its zoom for it beside the cart's three lines and their keys), the header's names and the cashier's and
// session's chips, the sale keys (enabled or not) with the line's keys, and the customer's loyalty balance.
std::vector<std::pair<std::string, QRect>> keptClear(const test::SaleWindow& sale) {
    std::vector<std::pair<std::string, QRect>> kept;
    const auto add = [&](const std::string& name, const QWidget* widget) {
        if (widget != nullptr && widget->isVisible()) {
            const QRect rect = inNav(sale.nav, widget, widget->rect());
            if (!rect.isEmpty()) {
                kept.emplace_back(name, rect);
            }
        }
    };
    const QListWidget* lines = sale.screen->cartPanel()->lines();
    if (lines->isVisible()) {
        const QRect port = inNav(sale.nav, lines->viewport(), lines->viewport()->rect());
        const bool placeKept = sale.screen->cartPanel()->plan().notices;
        for (int row = 0; row < lines->count(); ++row) {
            const QRect rect = inNav(sale.nav, lines->viewport(), lines->visualItemRect(lines->item(row))) & port;
            const bool selected = lines->item(row)->data(CartLineDelegate::selectedRole).toBool() ||
                                  lines->itemWidget(lines->item(row)) != nullptr;
            if (!rect.isEmpty() && (placeKept || selected)) {
                kept.emplace_back("cart row " + std::to_string(row), rect);
            }
        }
    }
    for (const char* name :
         {"headerCompany", "headerPlace", "headerSession", "headerLogo", "cashierChip", "sessionChip", "cashButton",
          "cardButton", "quickCash", "payButton", "holdButton", "moreActions", "loyaltyText", "rewardsButton"}) {
        add(name, sale.screen->findChild<QWidget*>(QString::fromLatin1(name)));
    }
    return kept;
}

// Every notice the sale screen raises keeps clear of what the cashier reads and presses, at every zoom, mode and
// window size, in French and Arabic: checked on the bar the screen placed and by the automation probe's overlap
// check. The recall notice lay over the cart's rows above the selected one, the rejected scan's over the cashier
// and session chips (French 140 %), a notice after a hold over the sale keys (disabled then, enabled by the next
// scan under it), and in a 1024x600 window the reward and scan notices over the loyalty balance.
TEST_F(ZoomFitTest, EveryNoticeKeepsClearOfWhatTheCashierReads) {
    struct Notice {
        const char* what;
        QString key;
        TextParams params;
        ToastKind kind;
    };
    const std::vector<Notice> overSale{
        {"recall",
         QStringLiteral("pos.msg_recalled_rewards_removed"),
         {{QStringLiteral("label"), QStringLiteral("#1")}},
         ToastKind::Warning},
        {"rejected scan",
         QStringLiteral("pos.msg_unknown_barcode_create"),
         {{QStringLiteral("code"), QStringLiteral("6119999999990")}},
         ToastKind::Error},
        {"reward",
         QStringLiteral("loyalty.msg_applied"),
         {{QStringLiteral("reward"), QStringLiteral("10 DH")}},
         ToastKind::Info},
    };
    const std::vector<Notice> afterHold{
        {"hold", QStringLiteral("pos.msg_held"), {{QStringLiteral("label"), QStringLiteral("#2")}}, ToastKind::Info},
        {"rejected scan",
         QStringLiteral("pos.msg_unknown_barcode_create"),
         {{QStringLiteral("code"), QStringLiteral("6119999999990")}},
         ToastKind::Error},
    };
    int failures = 0;
    for (const char* language : {"fr", "ar"}) {
        for (const QSize window : {QSize(1024, 600), QSize(1280, 800), QSize(1366, 768)}) {
            for (const bool touch : {false, true}) {
                for (const double scale : {1.0, 1.2, 1.4, 1.6}) {
                    const std::string setting = std::string(language) + " " + std::to_string(window.width()) + "x" +
                                                std::to_string(window.height()) + (touch ? " touch " : " mouse ") +
                                                std::to_string(int(scale * 100)) + "%";
                    SCOPED_TRACE(setting);
                    test::applyTheme(QString::fromLatin1(language), scale, touch);
                    test::SaleWindow sale;
                    ASSERT_TRUE(sale.open(till.app.context()));
                    sale.window->resize(window);
                    PosController& pos = till.pos();
                    const S texts{QString::fromLatin1(language)};
                    // A 1024x600 screen at the largest zooms: the sale screen itself needs more room than the window
                    // has (its own parts are cut or lie over each other), so no place is free; the bar takes the
                    // place that covers the least. Checked again as soon as the page fits.
                    QApplication::processEvents();
                    if (sale.screen->minimumSizeHint().height() > sale.nav->height() ||
                        sale.screen->minimumSizeHint().width() > sale.nav->width()) {
                        continue;
                    }
                    const auto check = [&](const std::string& state, const std::vector<Notice>& notices) {
                        for (const Notice& notice : notices) {
                            SCOPED_TRACE(state + ", " + notice.what);
                            ToastHost& toasts = sale.nav->toasts();
                            toasts.show(texts.t(notice.key, notice.params), notice.kind);
                            for (int i = 0; i < 5; ++i) {
                                QApplication::processEvents();
                            }
                            const QRect bar = toasts.bar()->geometry();
                            for (const auto& [name, rect] : keptClear(sale)) {
                                if (bar.intersects(rect)) {
                                    ++failures;
                                    ADD_FAILURE()
                                        << "over " << name << ": bar " << bar.x() << "," << bar.y() << " "
                                        << bar.width() << "x" << bar.height() << ", " << name << " " << rect.x() << ","
                                        << rect.y() << " " << rect.width() << "x" << rect.height();
                                }
                            }
                            for (const LayoutOverlap::Overlap& overlap : LayoutOverlap::check(*sale.window)) {
                                if (overlap.first.contains(QStringLiteral("toast")) ||
                                    overlap.second.contains(QStringLiteral("toast"))) {
                                    ++failures;
                                    ADD_FAILURE() << "the probe: " << overlap.first.toStdString() << " over "
                                                  << overlap.second.toStdString();
                                }
                            }
                            toasts.hide();
                            QApplication::processEvents();
                        }
                    };
                    // A customer's sale of five lines with a claimed reward, its last line selected.
                    pos.clearCart();
                    pos.setPartner(till.partner(7));
                    for (int i = 0; i < 5; ++i) {
                        pos.addProduct(till.productById(100 + i));
                    }
                    pos._cart().loyaltyPoints = 500;
                    pos._recompute();
                    pos.applyReward(pos.loyaltyProgram()->rewards[0]);
                    pos.selectLine(till.lineAt(4));
                    QListWidget* lines = sale.screen->cartPanel()->lines();
                    CORVEL_WAIT_TRUE(lines->count() == 6);
                    sale.nav->toasts().hide();
                    QApplication::processEvents();
                    check("a customer's sale", overSale);
                    // The sale held: the cart empty, its keys disabled until the next scan.
                    pos.clearCart();
                    CORVEL_WAIT_TRUE(lines->count() == 0 || !lines->isVisible());
                    sale.nav->toasts().hide();
                    QApplication::processEvents();
                    check("after a hold", afterHold);
                    if (failures > 40) {
                        FAIL() << "too many to go on";
                    }
                }
            }
        }
    }
}

// A notice the sale screen has no free place for (a full sale at a large zoom, the window lower still under the strip
// of a close waiting for the sale) lies in the place the screen keeps at its foot, or where the window is too short
// for that place beside the cart's three lines and their keys, over the cart's other lines: over no tile, no key and
// not the line being worked on, and the page is not laid out again for it; a long one is set smaller, not cut. A
// sale screen built again under the notice (a new sale) finds it in the same place. The tiles folded away and the
// page was laid out above a band that held the notice, which moved every key.
TEST_F(ZoomFitTest, ANoticeWithNoRoomLiesInThePlaceKeptForIt) {
    const QString withheld = S(QStringLiteral("ar"))
                                 .t(QStringLiteral("pos.msg_withheld_barcode"),
                                    {{QStringLiteral("name"), QStringLiteral("شاي أخضر بالنعناع")}});
    const QString offline = S(QStringLiteral("ar")).t(QStringLiteral("notice.offline_start"));
    const QString emptied = S(QStringLiteral("ar")).t(QStringLiteral("set_aside.emptied_products_offline"));
    const struct {
        double scale;
        QSize window;
        int lines;
        QString text;
        bool place;  // the screen keeps its place: else the window is too short for it beside the cart's three lines
                     // and their keys, and the notice lies over the cart's other lines
    } cases[] = {
        {1.6, QSize(1280, 698), 2, offline, false},
        {1.0, QSize(1280, 800), 5, withheld, true},
        {1.4, QSize(1280, 800), 5, withheld, true},
        {1.6, QSize(1366, 768), 12, emptied, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.scale) + " " + std::to_string(c.window.height()) + " " + std::to_string(c.lines));
        test::applyTheme(QStringLiteral("ar"), c.scale, true);
        test::SaleWindow sale;
        ASSERT_TRUE(sale.open(till.app.context()));
        sale.window->resize(c.window);
        PosController& pos = till.pos();
        pos.clearCart();
        for (int i = 0; i < c.lines; ++i) {
            pos.addProduct(till.productById(100 + i));
        }
        QListWidget* lines = sale.screen->cartPanel()->lines();
        CORVEL_WAIT_TRUE(lines->count() == c.lines);
        const QListView* tiles = sale.shown<QListView>(QStringLiteral("productList"));
        ASSERT_NE(tiles, nullptr);
        ToastHost& toasts = sale.nav->toasts();
        toasts.holdMessages();
        const QRect page = sale.screen->geometry();
        const QRect port = inNav(sale.nav, tiles->viewport(), tiles->viewport()->rect());
        toasts.show(c.text, ToastKind::Error);
        for (int i = 0; i < 5; ++i) {
            QApplication::processEvents();
        }
        const QRect bar = toasts.bar()->geometry();
        const QRect place = toasts.noticePlace();
        // Kept wherever the cart's three lines and their keys leave its room; else the notice lies over the other
        // lines.
        EXPECT_EQ(place.isEmpty(), !sale.screen->cartPanel()->plan().notices);
        EXPECT_EQ(!place.isEmpty(), c.place);
        if (!place.isEmpty()) {
            EXPECT_TRUE(place.contains(bar)) << "bar at " << bar.y() << ", place at " << place.y();
        }
        EXPECT_EQ(sale.screen->geometry(), page);
        EXPECT_TRUE(tiles->isVisible());
        EXPECT_EQ(inNav(sale.nav, tiles->viewport(), tiles->viewport()->rect()), port);
        const QLabel* text = toasts.bar()->findChild<QLabel*>();
        ASSERT_NE(text, nullptr);
        EXPECT_LE(text->heightForWidth(text->width()), text->height()) << "the notice's text is cut";
        for (int row = 0; row < tiles->model()->rowCount(); ++row) {
            const QRect tile =
                inNav(sale.nav, tiles->viewport(), tiles->visualRect(tiles->model()->index(row, 0))) & port;
            EXPECT_FALSE(bar.intersects(tile)) << "tile " << row << " at " << tile.y() << ", bar at " << bar.y();
        }
        for (const QAbstractButton* key : sale.screen->findChildren<QAbstractButton*>()) {
            if (key->isVisible()) {
                EXPECT_FALSE(bar.intersects(inNav(sale.nav, key, key->rect()))) << key->objectName().toStdString();
            }
        }
        const QRect line = inNav(sale.nav, lines->viewport(), lines->visualItemRect(lines->item(c.lines - 1))) &
                           inNav(sale.nav, lines->viewport(), lines->viewport()->rect());
        EXPECT_FALSE(line.isEmpty());
        EXPECT_FALSE(bar.intersects(line));
        // The sale screen built again under the notice (a new sale): the notice stays where it lies.
        sale.nav->show(new Route(Route::Kind::Page, new PosScreen(till.app.context())));
        for (int i = 0; i < 5; ++i) {
            QApplication::processEvents();
        }
        EXPECT_EQ(toasts.bar()->geometry(), bar);
        toasts.hide();
        QApplication::processEvents();
    }
}

// The PIN dialog over the lock screen at 160 %, with a notice at the sale screen's foot, shown before the lock or once
// the dialog is open: the dialog has the height it needs and its keys lie apart. A band made for the sale screen
// under the lock shortened the lock screen, and the keys, which never go below a finger's height, were laid over
// each other in the card squeezed under it.
TEST_F(ZoomFitTest, ThePinKeysLieApartWhicheverComesFirstOfTheNoticeAndTheLock) {
    const struct {
        const char* language;
        bool touch;
        QSize window;
    } cases[] = {
        {"fr", false, QSize(1366, 768)},
        {"ar", true, QSize(1280, 800)},
    };
    const EmployeeInfo cashier(Json{{"id", 1}, {"name", "Yasmine Benali"}, {"has_pin", true}});
    for (const auto& c : cases) {
        for (const bool noticeFirst : {true, false}) {
            const QString language = QString::fromLatin1(c.language);
            SCOPED_TRACE(std::string(c.language) + (noticeFirst ? ", the notice first" : ", the lock first"));
            test::applyTheme(language, 1.6, c.touch);
            test::SaleWindow sale;
            ASSERT_TRUE(sale.open(till.app.context()));
            sale.window->resize(c.window);
            PosController& pos = till.pos();
            pos.clearCart();
            for (int i = 0; i < 3; ++i) {
                pos.addProduct(till.productById(100 + i));
            }
            ToastHost& toasts = sale.nav->toasts();
            const auto settle = [] {
                for (int i = 0; i < 5; ++i) {
                    QApplication::processEvents();
                }
            };
            const auto notice = [&] {
                toasts.show(S(language).t(QStringLiteral("notice.offline_start")), ToastKind::Error);
                settle();
            };
            if (noticeFirst) {
                notice();
                ASSERT_TRUE(toasts.isShowing());
            }
            auto* lock = new LockScreen(till.app.context());
            sale.nav->setCover(lock);
            lock->show();
            Navigator& lockNav = lock->nav();
            startScreenTask(till.app.context(), discard(PinLogin::run(&lockNav, till.app.context(), cashier, true)),
                            QStringLiteral("pin"));
            settle();
            if (!noticeFirst) {
                notice();
            }
            auto* card = lockNav.findChild<DialogCard*>(QStringLiteral("pinDialog"));
            ASSERT_NE(card, nullptr);
            ASSERT_TRUE(card->isVisible());
            EXPECT_GE(card->height(), LeastHeight::at(card, card->width())) << "the card has the height it needs";
            EXPECT_TRUE(QRect(QPoint(0, 0), sale.window->size())
                            .contains(QRect(card->mapTo(sale.window.get(), QPoint(0, 0)), card->size())));
            const QList<QPushButton*> keys = card->findChild<NumericKeypad*>()->findChildren<QPushButton*>();
            for (QPushButton* key : keys) {
                for (QPushButton* other : keys) {
                    if (other != key && key->isVisible() && other->isVisible()) {
                        EXPECT_FALSE(key->geometry().intersects(other->geometry()))
                            << key->objectName().toStdString() << " over " << other->objectName().toStdString();
                    }
                }
            }
            toasts.hide();
            lockNav.dismissTop();
            settle();
        }
    }
}

// The search field's hint is drawn whole: the full one where the field has its room, a shorter one where the zoom
// leaves it narrow (it read "Scann…" at 160 %, and nothing beside its icon in touch mode).
TEST_F(ZoomFitTest, TheSearchHintIsWhole) {
    const struct {
        const char* language;
        double scale;
        bool touch;
        QSize window;
        bool full;
    } cases[] = {
        {"fr", 1.0, false, QSize(1366, 768), true},
        {"fr", 1.6, false, QSize(1366, 768), false},
        {"ar", 1.6, true, QSize(1280, 800), false},
    };
    for (const auto& c : cases) {
        const QString language = QString::fromLatin1(c.language);
        SCOPED_TRACE(std::string(c.language) + " " + std::to_string(c.scale) + (c.touch ? " touch" : ""));
        test::applyTheme(language, c.scale, c.touch);
        test::SaleWindow sale;
        ASSERT_TRUE(sale.open(till.app.context()));
        sale.window->resize(c.window);
        till.pos().addProduct(till.productById(100));
        for (int i = 0; i < 5; ++i) {
            QApplication::processEvents();
        }
        QLineEdit* field = sale.screen->searchField();
        const QString hint = field->placeholderText();
        EXPECT_EQ(hint == S(language).t(QStringLiteral("pos.search_hint")), c.full) << hint.toStdString();
        int icons = 0;
        for (const QToolButton* icon : field->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly)) {
            icons += icon->isVisibleTo(field) ? icon->width() : 0;
        }
        EXPECT_LE(field->fontMetrics().horizontalAdvance(hint) + icons + 8, field->width())
            << hint.toStdString() << " in " << field->width() << " px";
    }
}

// The cart shows whole rows only, at rest: a row cut at the view's bottom just under its figures lost the tail of
// its comma, and a reward read "-6.67 DH" among amounts that read "165,41 DH" (Arabic, touch, 160 %). The line
// being worked on is one of the rows shown; after a scroll by hand the list rests on whole rows too.
TEST_F(ZoomFitTest, TheCartShowsWholeRowsOnly) {
    const struct {
        const char* language;
        double scale;
        bool touch;
        QSize window;
    } cases[] = {
        {"fr", 1.0, false, QSize(1366, 768)},
        {"fr", 1.6, false, QSize(1366, 768)},
        {"ar", 1.6, true, QSize(1280, 800)},
    };
    for (const auto& c : cases) {
        for (const int count : {3, 4, 5, 7, 12}) {
            const QString language = QString::fromLatin1(c.language);
            test::applyTheme(language, c.scale, c.touch);
            test::SaleWindow sale;
            ASSERT_TRUE(sale.open(till.app.context()));
            sale.window->resize(c.window);
            PosController& pos = till.pos();
            pos.clearCart();
            pos.setPartner(till.partner(7));
            for (int i = 0; i < count; ++i) {
                pos.addProduct(till.productById(100 + i));
            }
            pos._cart().loyaltyPoints = 500;
            pos._recompute();
            pos.applyReward(pos.loyaltyProgram()->rewards[0]);
            QListWidget* lines = sale.screen->cartPanel()->lines();
            // Every row the view shows any of is whole in it; the selected one among them when it is followed.
            const auto cut = [lines](bool followed) {
                QStringList rows;
                bool selectedShown = false;
                for (int row = 0; row < lines->count(); ++row) {
                    const QRect rect = lines->visualItemRect(lines->item(row));
                    const bool selected = lines->item(row)->data(CartLineDelegate::selectedRole).toBool();
                    if (rect.intersects(lines->viewport()->rect())) {
                        selectedShown = selectedShown || selected;
                        if (!lines->viewport()->rect().contains(rect)) {
                            rows << QStringLiteral("row %1: %2 px of %3 in view")
                                        .arg(row)
                                        .arg((rect & lines->viewport()->rect()).height())
                                        .arg(rect.height());
                        }
                    }
                }
                if (followed && !selectedShown) {
                    rows << QStringLiteral("the selected line is not in view");
                }
                return rows;
            };
            for (const size_t selected : {size_t(count) - 1, size_t(0)}) {
                SCOPED_TRACE(std::string(c.language) + " " + std::to_string(c.scale) + (c.touch ? " touch " : " ") +
                             std::to_string(count) + " lines and a reward, line " + std::to_string(selected) +
                             " selected");
                pos.selectLine(till.lineAt(selected));
                CORVEL_WAIT_TRUE(lines->count() == count + 1 && cut(true).isEmpty());
                EXPECT_TRUE(cut(true).isEmpty()) << cut(true).join(QStringLiteral("; ")).toStdString();
            }
            // By hand, to a row's middle: the list comes to rest on whole rows.
            if (lines->verticalScrollBar()->maximum() > 0) {
                SCOPED_TRACE(std::string(c.language) + " " + std::to_string(c.scale) + " " + std::to_string(count) +
                             " lines, scrolled by hand");
                QWheelEvent wheel(QPointF(10, 10), lines->viewport()->mapToGlobal(QPointF(10, 10)), QPoint(),
                                  QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
                QApplication::sendEvent(lines->viewport(), &wheel);
                lines->verticalScrollBar()->setValue(lines->verticalScrollBar()->maximum() / 2 + 7);
                CORVEL_WAIT_TRUE(cut(false).isEmpty());
                EXPECT_TRUE(cut(false).isEmpty()) << cut(false).join(QStringLiteral("; ")).toStdString();
            }
        }
    }
}

// A shop of four departments, one of three levels: 1 Boissons > 11 Boissons chaudes > 111 Cafés and 112 Thés;
// 1 > 12 Boissons froides; 2 Épicerie, 3 Hygiène, 4 Maison.
test::SaleTillOptions shopOfDepartments() {
    test::SaleTillOptions options = fullShop();
    options.changeBoot = [](Json& boot) {
        boot["pos_categories"] = Json::parse(R"([
            {"id": 1, "name": "Boissons", "parent_id": false, "sequence": 1, "color": 4},
            {"id": 11, "name": "Boissons chaudes", "parent_id": 1, "sequence": 1},
            {"id": 111, "name": "Cafés", "parent_id": 11, "sequence": 1},
            {"id": 112, "name": "Thés", "parent_id": 11, "sequence": 2},
            {"id": 12, "name": "Boissons froides", "parent_id": 1, "sequence": 2},
            {"id": 2, "name": "Épicerie", "parent_id": false, "sequence": 2, "color": 2},
            {"id": 3, "name": "Hygiène", "parent_id": false, "sequence": 3},
            {"id": 4, "name": "Maison", "parent_id": false, "sequence": 4}])");
    };
    const int64_t homes[] = {111, 112, 12, 2, 3, 4};
    for (size_t i = 0; i < options.products.size(); ++i) {
        options.products[i]["pos_categ_ids"] = Json::array({homes[i % 6]});
    }
    return options;
}

// Whatever the room, a chosen category keeps in view a tile leading back to every product, and one leading up to
// its parent; Escape leads out of it. At 160 % in a short window only one row of tiles fits, or none: the bar kept
// the chosen category's children alone (no "All", no way up), or folded away while the grid stayed filtered.
TEST(CategoryWayBack, EveryRoomKeepsTheWayOutOfTheChosenCategory) {
    test::SaleTill till{shopOfDepartments()};
    till.start();
    const struct {
        const char* language;
        double scale;
        bool touch;
        QSize window;
        int lines;
    } cases[] = {
        {"fr", 1.0, false, QSize(1366, 768), 3}, {"fr", 1.6, false, QSize(1366, 800), 0},
        {"fr", 1.6, false, QSize(1366, 800), 3}, {"fr", 1.6, false, QSize(1366, 768), 3},
        {"ar", 1.6, true, QSize(1280, 800), 3},  {"fr", 1.4, false, QSize(1024, 600), 1},
        {"ar", 1.2, true, QSize(1024, 600), 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + std::to_string(c.scale) + (c.touch ? " touch " : " ") +
                     std::to_string(c.window.width()) + "x" + std::to_string(c.window.height()) + ", " +
                     std::to_string(c.lines) + " lines");
        test::applyTheme(QString::fromLatin1(c.language), c.scale, c.touch);
        test::SaleWindow sale;
        ASSERT_TRUE(sale.open(till.app.context()));
        sale.window->resize(c.window);
        PosController& pos = till.pos();
        pos.clearCart();
        for (int i = 0; i < c.lines; ++i) {
            pos.addProduct(till.productById(100 + i));
        }
        sale.nav->toasts().hide();
        CategoryBar* bar = sale.screen->categoryBar();
        for (const int64_t chosen : {int64_t(1), int64_t(11), int64_t(112), int64_t(2)}) {
            SCOPED_TRACE(chosen);
            pos.setCategory(chosen);
            for (int i = 0; i < 5; ++i) {
                QApplication::processEvents();
            }
            sale.nav->toasts().hide();
            QApplication::processEvents();
            ASSERT_TRUE(bar->chosen());
            EXPECT_EQ(bar->hasUp(), chosen == 11 || chosen == 112);
            QStringList faults;
            for (const TextFit::Cut& fault : SightCheck::check(*sale.window)) {
                if (fault.widget.contains(QStringLiteral("CategoryBar")) || fault.why.contains(QStringLiteral("way"))) {
                    faults << fault.widget + QStringLiteral(": ") + fault.why;
                }
            }
            EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
            // The way out is a tap away: "all" leads to every product.
            for (CategoryTileButton* tile : bar->shownTiles()) {
                if (tile->tile().kind == CategoryTile::Kind::all) {
                    EXPECT_FALSE(tile->tile().selected);
                }
            }
        }
        // Escape leads out of the category, once the search is empty.
        sale.screen->searchField()->setText(QStringLiteral("caf"));
        sale.key(Qt::Key_Escape);
        EXPECT_EQ(pos.state().categoryId(), std::optional<int64_t>(2));
        EXPECT_TRUE(sale.screen->searchField()->text().isEmpty());
        sale.key(Qt::Key_Escape);
        EXPECT_EQ(pos.state().categoryId(), std::nullopt);
        // With nothing chosen and no room for a line of tiles, the bar may fold away: the search finds any product.
        QApplication::processEvents();
        EXPECT_FALSE(bar->chosen());
    }
    test::applyTheme(QStringLiteral("fr"), 1.0, false);
    till.settle();
}

}  // namespace
}  // namespace corvel
