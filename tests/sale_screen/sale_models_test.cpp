// The sale screen's decisions without widgets: held-sales numbering and keys, the cart line's unit price and
// detail, the toolbar's and the main menu's enable rules, the one-key payment methods.

#include <gtest/gtest.h>

#include "data/models/pos_bootstrap.h"
#include "support/app/sale_till.h"
#include "ui/screens/pos/cart_column_plan.h"
#include "ui/screens/pos/cart_line_view.h"
#include "ui/screens/pos/cart_toolbar_model.h"
#include "ui/screens/pos/give_way.h"
#include "ui/screens/pos/line_menu_model.h"
#include "ui/screens/pos/held_orders_view.h"
#include "ui/screens/pos/main_menu_model.h"
#include "ui/screens/pos/product_column_plan.h"
#include "ui/screens/pos/quick_methods.h"
#include "ui/screens/pos/sync_moment.h"

namespace corvel {
namespace {

TEST(HeldOrdersView, NumbersNineRowsThenBulletsAndMapsKeys) {
    QStringList badges;
    for (int i = 0; i < 11; ++i) {
        badges << HeldOrdersView::badge(i);
    }
    EXPECT_EQ(badges.join(QLatin1Char(',')), QStringLiteral("1,2,3,4,5,6,7,8,9,•,•"));

    struct Case {
        const char* text;
        bool enter;
        int count;
        std::optional<int> row;
    };
    const Case cases[] = {
        {"9", false, 11, 8},
        {"1", false, 1, 0},
        {"5", false, 3, std::nullopt},
        {"0", false, 11, std::nullopt},
        {"a", false, 11, std::nullopt},
        {"12", false, 11, std::nullopt},
        {"", true, 11, 10},
        {"", true, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HeldOrdersView::rowForKey(QString::fromUtf8(c.text), c.enter, c.count), c.row)
            << c.text << " enter=" << c.enter << " count=" << c.count;
    }
}

TEST(CartLineView, UnitPriceAndDetail) {
    const Product product(test::SaleShop::product(3, "Pommes", 10.0));
    struct Case {
        double qty;
        double discount;
        bool showTaxes;
        double expected;
    };
    // Priced at 9.00 before the discount; the tax-included total is 18.00.
    const Case cases[] = {
        {2, 10, false, 10.0},  // 18 / 2 / 0.9: taxes included, back to one unit before the discount
        {2, 10, true, 9.0},    // taxes shown: the priced unit price
        {0, 10, false, 9.0},   // nothing to divide by
        {2, 100, false, 9.0},  // a free line
    };
    for (const Case& c : cases) {
        CartLine line(product, c.qty);
        line.discount = c.discount;
        ComputedLine computed{line, 9.0, {}, 15.0, 18.0};
        EXPECT_DOUBLE_EQ(CartLineView::unitPrice(line, computed, c.showTaxes), c.expected)
            << c.qty << " " << c.discount << " " << c.showTaxes;
    }

    CartLine line(product, -2);
    line.discount = 10;
    line.manualPrice = 4.5;
    line.customerNote = QStringLiteral("sans sac");
    const CartLineView::Texts texts{QStringLiteral("RETOUR"), QStringLiteral("Remise"), QStringLiteral("Prix manuel")};
    const auto money = [](double amount) { return QString::number(amount, 'f', 2) + QStringLiteral(" €"); };
    const QString detail = CartLineView::detail(line, 4.5, texts, QStringLiteral("en"), money);
    EXPECT_TRUE(detail.startsWith(QStringLiteral("RETOUR · \u2068-2"))) << detail.toStdString();
    EXPECT_TRUE(detail.endsWith(
        QStringLiteral("\u2069 × \u20684.50 €\u2069 · Remise \u206810.00%\u2069 · Prix manuel · \u2068sans sac\u2069")))
        << detail.toStdString();
    CartLine plain(product, 1);
    EXPECT_FALSE(CartLineView::detail(plain, 9, texts, QStringLiteral("en"), money).contains(QStringLiteral("·")));
}

QString menuText(const std::vector<CartToolbarModel::Entry>& entries) {
    QStringList parts;
    for (const auto& entry : entries) {
        parts << (entry.id.isEmpty() ? QStringLiteral("|") : entry.id + (entry.enabled ? "" : "-"));
    }
    return parts.join(QLatin1Char(' '));
}

// Hold ("Mettre en attente  F4") and Payment ("Payer  F12") share the row by what their labels need: where the row
// is short the hints go first, then both labels shrink alike, never one at a much smaller size than the other.
TEST(CartToolbarModel, TheKeysShareTheRowByWhatTheirLabelsNeed) {
    const std::vector<CartToolbarModel::KeyNeed> keys{{300, 260}, {180, 140}};
    const struct {
        const char* name;
        int room;
        bool hints;
        std::vector<int> widths;
    } cases[] = {
        {"room for both with their hints: the extra shared alike", 600, true, {375, 225}},
        {"too short for the hints: both without, each whole", 420, false, {273, 147}},
        {"too short even without: both shrink by the same share", 320, false, {208, 112}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CartToolbarModel::Share share = CartToolbarModel::share(c.room, keys);
        EXPECT_EQ(share.hints, c.hints);
        EXPECT_EQ(share.widths, c.widths);
    }
}

TEST(ProductColumnPlan, TheSearchFieldShowsTheLongestHintThatFits) {
    const std::vector<int> hints{420, 160, 80};
    for (const auto& [room, chosen] :
         {std::pair{500, 0}, std::pair{420, 0}, std::pair{300, 1}, std::pair{90, 2}, std::pair{40, 2}}) {
        EXPECT_EQ(ProductColumnPlan::searchHint(hints, room), chosen) << room;
    }
}

// The more-actions key gives up its label before Payment and Hold shrink theirs: a short row (a small till at a
// large zoom) keeps their words whole.
TEST(CartToolbarModel, TheMoreKeyGoesToItsIconWhereTheLabelsBesideItWouldShrink) {
    const std::vector<CartToolbarModel::KeyNeed> keys{{260, 200}, {190, 140}};
    EXPECT_FALSE(CartToolbarModel::moreIconOnly(450, keys));
    EXPECT_FALSE(CartToolbarModel::moreIconOnly(340, keys)) << "the hints go first";
    EXPECT_TRUE(CartToolbarModel::moreIconOnly(339, keys));
}

TEST(CartToolbarModel, EnableRules) {
    CartToolbarModel::Inputs all;
    all.cartEmpty = true;
    all.canSell = true;
    all.openPriceOffered = all.proformaOffered = all.saleOrdersOffered = true;
    all.canCreateProduct = all.labelsAvailable = true;
    const CartToolbarModel empty(all);
    EXPECT_FALSE(empty.holdEnabled());
    EXPECT_FALSE(empty.payEnabled());
    EXPECT_EQ(menuText(empty.menu()), QStringLiteral("open_price proforma- sale_order- new_product labels- | clear-"));

    CartToolbarModel::Inputs lines = all;
    lines.cartEmpty = false;
    lines.canSell = false;  // no open session: the open price waits
    lines.canPay = false;   // busy, for instance
    const CartToolbarModel full(lines);
    EXPECT_TRUE(full.holdEnabled());
    EXPECT_FALSE(full.payEnabled());
    EXPECT_EQ(menuText(full.menu()), QStringLiteral("open_price- proforma sale_order new_product labels | clear"));

    CartToolbarModel::Inputs bare;
    bare.cartEmpty = false;
    EXPECT_EQ(menuText(CartToolbarModel(bare).menu()), QStringLiteral("clear")) << "no divider above a lone entry";

    // The category bar folded away by a short column: its categories lead the menu.
    CartToolbarModel::Inputs folded = bare;
    folded.categoriesFolded = true;
    EXPECT_EQ(menuText(CartToolbarModel(folded).menu()), QStringLiteral("categories | clear"));
}

QString menuText(const std::vector<MainMenuModel::Entry>& entries) {
    QStringList parts;
    for (const auto& entry : entries) {
        parts << (entry.id.isEmpty() ? QStringLiteral("|") : entry.id + (entry.enabled ? "" : "-"));
    }
    return parts.join(QLatin1Char(' '));
}

TEST(MainMenuModel, EntriesOfflineAndOnline) {
    MainMenuModel::Inputs in;
    in.online = false;
    EXPECT_EQ(menuText(MainMenuModel::entries(in)),
              QStringLiteral("orders held sync- report cash- close- | settings diag lock fullscreen | logout"));
    in.online = true;
    in.hrEnabled = true;
    in.saleOrdersEnabled = true;
    in.proforma = true;
    EXPECT_EQ(menuText(MainMenuModel::entries(in)),
              QStringLiteral("orders held sale_order- proforma- sync report cash close | settings diag cashier lock "
                             "fullscreen | logout"));
    in.cartHasLines = true;
    const auto entries = MainMenuModel::entries(in);
    EXPECT_EQ(menuText(entries), QStringLiteral("orders held sale_order proforma sync report cash close | settings "
                                                "diag cashier lock fullscreen | logout"));
    EXPECT_EQ(entries[1].suffix, QStringLiteral(" (F5)"));
    EXPECT_EQ(entries[2].suffix, QStringLiteral(" (Ctrl+B)"));
    // The header's keys folded for the names' room come after the window's own entries, each as the key would be.
    in.zoomKeys = true;
    in.canZoomIn = false;
    in.helpKey = true;
    EXPECT_EQ(menuText(MainMenuModel::entries(in)),
              QStringLiteral("orders held sale_order proforma sync report cash close | settings diag cashier lock "
                             "fullscreen zoom_in- zoom_out keys | logout"));
}

TEST(QuickMethods, FirstSupportedCashAndCard) {
    Json boot = test::SaleShop::bootstrap();
    boot["payment_methods"] = Json::parse(R"([
        {"id": 1, "name": "Espèces HS", "is_cash_count": true, "supported": false},
        {"id": 2, "name": "Plus tard", "is_cash_count": false, "type": "pay_later"},
        {"id": 3, "name": "Espèces", "is_cash_count": true},
        {"id": 4, "name": "TPE", "is_cash_count": false, "terminal": "adyen"},
        {"id": 5, "name": "Chèque", "is_cash_count": false}])");
    const PosBootstrap parsed(boot);
    EXPECT_EQ(QuickMethods::cashMethodOf(parsed)->id(), 3);
    EXPECT_EQ(QuickMethods::cardMethodOf(parsed)->id(), 4);
    EXPECT_TRUE(QuickMethods::cardMethodOf(parsed)->isTerminal());
    boot["payment_methods"] = Json::parse(R"([{"id": 2, "name": "Plus tard", "type": "pay_later"}])");
    const PosBootstrap none(boot);
    EXPECT_FALSE(QuickMethods::cashMethodOf(none));
    EXPECT_FALSE(QuickMethods::cardMethodOf(none));
}

}  // namespace
}  // namespace corvel

namespace corvel {
namespace {

// Items give way in their order, each only while the line is still too long.
TEST(SyncMoment, TheTimeAloneOnTheClocksDay) {
    const QDateTime now(QDate(2027, 1, 15), QTime(8, 0));
    EXPECT_EQ(SyncMoment::text(QDateTime(QDate(2027, 1, 15), QTime(7, 0)), now), QStringLiteral("07:00"));
    EXPECT_EQ(SyncMoment::text(QDateTime(QDate(2027, 1, 14), QTime(23, 5)), now), QStringLiteral("14/01/2027 23:05"));
    EXPECT_EQ(SyncMoment::text(QDateTime(QDate(2027, 1, 15), QTime(7, 0)), QDateTime()),
              QStringLiteral("15/01/2027 07:00"))
        << "no clock yet: the whole moment";
}

TEST(GiveWay, ItemsGiveWayInOrderOnlyWhileTheLineIsTooLong) {
    const std::vector<GiveWay::Item> chips{{100, 30}, {120, 30}, {80, 30}};
    struct Case {
        int room;
        std::vector<bool> compact;
    };
    for (const Case& c : std::vector<Case>{{700, {false, false, false}},
                                           {600, {false, false, false}},
                                           {599, {true, false, false}},
                                           {530, {true, false, false}},
                                           {529, {true, true, false}},
                                           {300, {true, true, true}}}) {
        EXPECT_EQ(GiveWay::reduced(c.room, 300, chips), c.compact) << c.room;
    }
}

// The cart column at the sizes a till meets, in pixels as the panel measures them at 160 % on a 768-pixel-high
// screen: three lines and the line keys stay; what gives way goes in its order, only as far as needed.
TEST(CartColumnPlan, KeepsThreeLinesAndTheirKeysWhatGivesWayGoesInOrder) {
    using Plan = CartColumnPlan::Plan;
    // Margins, loyalty strip, dividers and total; three lines of 102; quick cash, payment keys and toolbar,
    // customer and pricelist, detail rows, line keys (and in their lower form).
    const auto rows = [](int room) { return CartColumnPlan::Rows{room, 200, 316, 74, 188, 150, 66, 106, 90}; };
    struct Case {
        const char* what;
        int room;
        Plan plan;
    };
    const Case cases[] = {
        {"a tall column keeps every row", 1100, {true, false, false, false, true, true}},
        {"one pixel short: the quick cash goes", 1099, {false, false, false, false, true, true}},
        {"then the payment keys move under the products", 1025, {false, true, false, false, true, true}},
        {"then the customer's rows move above the search", 837, {false, true, true, false, true, true}},
        {"then the line keys take their lower form", 687, {false, true, true, true, true, true}},
        {"then the detail rows hide", 671, {false, true, true, true, false, true}},
        {"the line keys go last", 605, {false, true, true, true, false, false}},
        {"a column too short for anything keeps its lines", 100, {false, true, true, true, false, false}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CartColumnPlan::plan(rows(c.room)), c.plan) << c.what;
    }
    // A row the sale does not show gives no room: with the keys beside the lines and no quick cash, the payment
    // keys and the customer's rows move and nothing hides; keys without a smaller size keep theirs.
    EXPECT_EQ(CartColumnPlan::plan({700, 200, 316, 0, 188, 150, 66, 0, 0}),
              (Plan{false, true, true, false, true, true}));
    // Tighter gaps come after the customer's rows and before the keys' lower form. The fixed rows are measured at
    // the usual gaps: the 20 pixels tightening gives are in them, and counted once (at 688 everything else fits).
    EXPECT_EQ(CartColumnPlan::plan({688, 200, 316, 0, 0, 150, 66, 106, 90, 20}),
              (Plan{false, false, true, false, true, true, false}));
    const CartColumnPlan::Rows tightening{680, 200, 316, 0, 0, 150, 66, 106, 90, 20};
    EXPECT_EQ(CartColumnPlan::plan(tightening), (Plan{false, false, true, false, true, true, true}));
    EXPECT_EQ(CartColumnPlan::plan({660, 200, 316, 0, 0, 150, 66, 106, 90, 20}),
              (Plan{false, false, true, true, true, true, true}));
    EXPECT_EQ(CartColumnPlan::plan({620, 200, 316, 0, 0, 0, 0, 90, 0}), (Plan{true, false, false, false, true, true}));
    EXPECT_EQ(CartColumnPlan::plan({600, 200, 316, 0, 0, 0, 0, 90, 0}),
              (Plan{false, false, false, false, false, false}));
    // The place kept for notices (60) goes after the detail rows and before the line keys: at 160 % on a 768-pixel
    // screen in Arabic the place and the keys cannot both stay, and the keys do.
    const auto withNotices = [](int room) {
        CartColumnPlan::Rows rows{room, 200, 316, 74, 188, 150, 66, 106, 90};
        rows.notices = 60;
        return rows;
    };
    Plan keysKept{false, true, true, true, false, true};
    keysKept.notices = false;
    EXPECT_EQ(CartColumnPlan::plan(withNotices(666)), (Plan{false, true, true, true, false, true}));
    EXPECT_EQ(CartColumnPlan::plan(withNotices(665)), keysKept);
    EXPECT_EQ(CartColumnPlan::plan(withNotices(606)), keysKept);
    Plan nothing = keysKept;
    nothing.lineKeys = false;
    EXPECT_EQ(CartColumnPlan::plan(withNotices(605)), nothing);
}

// The products column beside a short cart column (160 %, the cart's payment keys and customer lent to it): the
// category bar gives way to a whole row of tiles in their least form, and the tiles lower their picture to the
// grid's height rather than show it under the grid's edge with their name and price.
TEST(ProductColumnPlan, TheGridKeepsAWholeRowOfTilesWithTheirNamesAndPrices) {
    // Tiles 250 high as their width asks, 170 in their least form.
    struct Case {
        const char* what;
        int room;
        int row;
    };
    const Case rows[] = {
        {"a tall grid: as the width asks", 700, 250},
        {"exactly a row", 250, 250},
        {"a shorter grid: as tall as the grid", 200, 200},
        {"never under the least form", 120, 170},
    };
    for (const Case& c : rows) {
        EXPECT_EQ(ProductColumnPlan::rowHeight(250, 170, c.room), c.row) << c.what;
    }
    EXPECT_EQ(ProductColumnPlan::rowHeight(150, 170, 100), 150) << "narrow tiles keep what their width asks";

    const Case bar[] = {
        {"a tall column: half for the categories", 600, 300},
        {"the grid's least row first", 300, 130},
        {"a sliver: the bar folds", 175, 5},
        {"short of even the least row: the bar folds", 150, 1},
        {"no height yet: no limit", 0, 0},
    };
    for (const Case& c : bar) {
        EXPECT_EQ(ProductColumnPlan::categoryRoom(c.room, 170), c.row) << c.what;
    }
}

// The line's menu stands in for its keys wherever they are not on screen, and offers what they offer: each entry
// is one of the keys' commands (the sale screen asks their permissions), the discount and the price only where
// the point of sale allows them.
TEST(LineMenuModel, OfferedWhereTheKeysAreNotAndOffersWhatTheyDo) {
    // The settings show the keys, beside or under the lines; the plan keeps their row under the lines.
    EXPECT_FALSE(LineMenuModel::offered(true, false, true));
    EXPECT_FALSE(LineMenuModel::offered(true, true, false)) << "beside the lines, the plan never hides them";
    EXPECT_TRUE(LineMenuModel::offered(true, false, false)) << "a short column took their row";
    EXPECT_TRUE(LineMenuModel::offered(false, false, true)) << "the settings hide them";
    EXPECT_TRUE(LineMenuModel::offered(false, true, true));

    using Action = LineMenuModel::Action;
    const std::vector<LineMenuModel::Entry> entries = LineMenuModel::entries(false, true);
    ASSERT_EQ(entries.size(), 8u);
    std::vector<Action> actions;
    for (const LineMenuModel::Entry& entry : entries) {
        actions.push_back(entry.action);
        EXPECT_EQ(entry.enabled, entry.action != Action::discount) << entry.textKey;
        EXPECT_EQ(entry.danger, entry.action == Action::remove) << entry.textKey;
        // Each entry does exactly one thing: a line command, an edit of the selected line, or the note.
        const bool command = LineMenuModel::command(entry.action).has_value();
        const bool edit = LineMenuModel::edit(entry.action).has_value();
        EXPECT_TRUE(!(command && edit)) << entry.textKey;
        EXPECT_EQ(!command && !edit, entry.action == Action::note) << entry.textKey;
    }
    EXPECT_EQ(actions, (std::vector<Action>{Action::decrease, Action::increase, Action::quantity, Action::toggleReturn,
                                            Action::discount, Action::price, Action::note, Action::remove}));
    EXPECT_FALSE(LineMenuModel::entries(true, false)[5].enabled);
    EXPECT_EQ(LineMenuModel::command(Action::decrease), PosCommand::decrement);
    EXPECT_EQ(LineMenuModel::command(Action::increase), PosCommand::increment);
    EXPECT_EQ(LineMenuModel::command(Action::remove), PosCommand::removeLine);
    EXPECT_EQ(LineMenuModel::command(Action::toggleReturn), PosCommand::toggleReturn);
    EXPECT_EQ(LineMenuModel::edit(Action::quantity), LineEdit::qty);
    EXPECT_EQ(LineMenuModel::edit(Action::discount), LineEdit::discount);
    EXPECT_EQ(LineMenuModel::edit(Action::price), LineEdit::price);
}

}  // namespace
}  // namespace corvel
