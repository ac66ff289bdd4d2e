// The category bar's rows and the product tiles' decisions, the tile's drawing and the fitted button labels.

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include <QBuffer>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPromise>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionViewItem>
#include <QTest>

#include "core/fmt.h"
#include "domain/pos/cart_calculator.h"
#include "support/app/sale_till.h"
#include "support/qt_wait.h"
#include "ui/screens/pos/category_bar_model.h"
#include "ui/screens/pos/fit_button.h"
#include "ui/screens/pos/pay_keys_share.h"
#include "ui/screens/pos/product_grid.h"
#include "ui/screens/pos/product_tile_model.h"

namespace corvel {
namespace {

// 1 Boissons (seq 2) > 11 Chaudes > 111 Cafés; 1 > 12 Froides; 2 Épicerie (seq 1, no children);
// 3 Zeta and 4 Alpha share sequence 5; 5 has a parent outside the point of sale; 6 colour 12.
std::vector<PosCategoryInfo> categories(bool withPicture = false) {
    const char* image =
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==";
    std::vector<Json> rows = {
        {{"id", 1}, {"name", "Boissons"}, {"parent_id", false}, {"sequence", 2}, {"color", 4}},
        {{"id", 11}, {"name", "Chaudes"}, {"parent_id", 1}, {"sequence", 1}},
        {{"id", 111}, {"name", "Cafés"}, {"parent_id", 11}, {"sequence", 1}},
        {{"id", 12}, {"name", "Froides"}, {"parent_id", 1}, {"sequence", 2}},
        {{"id", 2}, {"name", "Épicerie"}, {"parent_id", false}, {"sequence", 1}, {"color", 0}},
        {{"id", 3}, {"name", "Zeta"}, {"sequence", 5}},
        {{"id", 4}, {"name", "Alpha"}, {"sequence", 5}},
        {{"id", 5}, {"name", "Orpheline"}, {"parent_id", 99}, {"sequence", 6}},
        {{"id", 6}, {"name", "Hors palette"}, {"parent_id", false}, {"sequence", 7}, {"color", 12}},
    };
    if (withPicture) {
        rows[0]["image_128"] = image;
    }
    std::vector<PosCategoryInfo> result;
    for (Json& row : rows) {
        result.emplace_back(std::move(row));
    }
    return result;
}

// "label*" marks the selected tile; "^label" the up chip; "All" the all tile.
QStringList describe(const std::vector<CategoryTile>& tiles) {
    QStringList out;
    for (const CategoryTile& t : tiles) {
        QString label = t.kind == CategoryTile::Kind::all ? QStringLiteral("All") : t.label;
        if (t.kind == CategoryTile::Kind::up) {
            label.prepend(QLatin1Char('^'));
        }
        out << (t.selected ? label + QLatin1Char('*') : label);
    }
    return out;
}

TEST(CategoryBarModel, RowsFollowTheSelection) {
    const QString top = QStringLiteral("Épicerie,Boissons,Alpha,Zeta,Orpheline,Hors palette");
    struct Case {
        const char* name;
        std::optional<int64_t> selected;
        QString first;
        QString second;
    };
    const Case cases[] = {
        {"nothing selected", std::nullopt, QStringLiteral("All*,") + top, {}},
        {"top level without children",
         2,
         QStringLiteral("All,Épicerie*,Boissons,Alpha,Zeta,Orpheline,Hors palette"),
         {}},
        {"top level with children", 1, QStringLiteral("All,Épicerie,Boissons*,Alpha,Zeta,Orpheline,Hors palette"),
         QStringLiteral("Chaudes,Froides")},
        {"second level with children", 11, QStringLiteral("All,Épicerie,Boissons*,Alpha,Zeta,Orpheline,Hors palette"),
         QStringLiteral("^Boissons,Cafés")},
        {"leaf: its siblings", 12, QStringLiteral("All,Épicerie,Boissons*,Alpha,Zeta,Orpheline,Hors palette"),
         QStringLiteral("^Boissons,Chaudes,Froides*")},
        {"third level leaf", 111, QStringLiteral("All,Épicerie,Boissons*,Alpha,Zeta,Orpheline,Hors palette"),
         QStringLiteral("^Chaudes,Cafés*")},
        {"unknown id", 42, QStringLiteral("All,") + top, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CategoryBarView view = CategoryBarView::build(categories(), c.selected, true);
        EXPECT_TRUE(view.visible);
        EXPECT_FALSE(view.pictures);  // no category has a picture
        EXPECT_EQ(describe(view.first).join(QLatin1Char(',')), c.first);
        EXPECT_EQ(describe(view.second).join(QLatin1Char(',')), c.second);
    }
}

// The one row a short bar keeps leads out of the chosen category first: "All", the way up, then the chosen one and
// where it leads; and the bar's form for its room, which never drops that row while a category is chosen.
TEST(CategoryBarModel, TheOneRowLeadsOutFirst) {
    const struct {
        const char* name;
        std::optional<int64_t> selected;
        QString single;
        bool chosen;
        bool up;
    } cases[] = {
        {"nothing selected", std::nullopt, QStringLiteral("All*,Épicerie,Boissons,Alpha,Zeta,Orpheline,Hors palette"),
         false, false},
        {"top level without children", 2, QStringLiteral("All,Épicerie*,Boissons,Alpha,Zeta,Orpheline,Hors palette"),
         true, false},
        {"top level with children", 1, QStringLiteral("All,Boissons*,Chaudes,Froides"), true, false},
        {"second level with children", 11, QStringLiteral("All,^Boissons,Chaudes*,Cafés"), true, true},
        {"leaf: its siblings", 12, QStringLiteral("All,^Boissons,Froides*,Chaudes"), true, true},
        {"third level leaf", 111, QStringLiteral("All,^Chaudes,Cafés*"), true, true},
        {"unknown id", 42, QStringLiteral("All,Épicerie,Boissons,Alpha,Zeta,Orpheline,Hors palette"), true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CategoryBarView view = CategoryBarView::build(categories(), c.selected, false);
        EXPECT_EQ(describe(view.single).join(QLatin1Char(',')), c.single);
        EXPECT_EQ(view.chosen, c.chosen);
        EXPECT_EQ(view.hasUp, c.up);
    }

    using Form = CategoryBarForm;
    const CategoryBarView none = CategoryBarView::build(categories(), std::nullopt, false);
    const CategoryBarView deep = CategoryBarView::build(categories(), 11, false);
    const CategoryBarView top = CategoryBarView::build(categories(), 2, false);
    // A line of tiles 58 px, rows 6 px apart; 0 is "no limit".
    EXPECT_EQ(deep.formFor(0, 58, 6), Form::twoRows);
    EXPECT_EQ(deep.formFor(122, 58, 6), Form::twoRows);
    EXPECT_EQ(deep.formFor(121, 58, 6), Form::oneRow);
    EXPECT_EQ(deep.formFor(58, 58, 6), Form::oneRow);
    EXPECT_EQ(deep.formFor(57, 58, 6), Form::strip);
    EXPECT_EQ(deep.formFor(1, 58, 6), Form::strip);
    EXPECT_EQ(top.formFor(0, 58, 6), Form::oneRow);
    EXPECT_EQ(top.formFor(20, 58, 6), Form::strip);
    EXPECT_EQ(none.formFor(58, 58, 6), Form::oneRow);
    EXPECT_EQ(none.formFor(57, 58, 6), Form::folded) << "nothing chosen: the search finds any product";
    // Folded, the bar's menu offers what its one row would: "all" and the top level, or the way out first.
    EXPECT_EQ(describe(none.menuTiles()), describe(none.first));
    EXPECT_EQ(describe(deep.menuTiles()), describe(deep.single));
}

TEST(CategoryBarModel, TilesTargetsColoursAndPictures) {
    EXPECT_FALSE(CategoryBarView::build({}, std::nullopt, true).visible);

    const CategoryBarView view = CategoryBarView::build(categories(true), 11, true);
    EXPECT_TRUE(view.pictures);
    EXPECT_EQ(view.first[0].target, std::nullopt);                // all
    EXPECT_EQ(view.second[0].target, std::optional<int64_t>(1));  // up to the parent
    const CategoryTile& boissons = view.first[2];
    EXPECT_EQ(boissons.color, QColor::fromRgba(0xFF6CC1EDu));
    EXPECT_TRUE(boissons.image.has_value());
    EXPECT_EQ(view.first[1].color, std::nullopt);  // index 0
    EXPECT_EQ(view.first[6].color, std::nullopt);  // index 12
    EXPECT_FALSE(CategoryBarView::build(categories(true), 11, false).pictures);

    // A loop of parents (which a server should never send) ends.
    std::vector<PosCategoryInfo> loop;
    loop.emplace_back(Json{{"id", 1}, {"name", "A"}, {"parent_id", 2}});
    loop.emplace_back(Json{{"id", 2}, {"name", "B"}, {"parent_id", 1}});
    EXPECT_EQ(CategoryBarView::build(loop, 1, true).first.size(), 1u);
}

TEST(ProductTileModel, ColumnsStockAndCode) {
    EXPECT_EQ(ProductTileModel::columns(0, 700, 170, 6), 5);  // 4 tiles of 170 would be too wide
    EXPECT_EQ(ProductTileModel::columns(0, 698, 170, 6), 4);
    EXPECT_EQ(ProductTileModel::columns(0, 100, 170, 6), 1);
    EXPECT_EQ(ProductTileModel::columns(4, 2000, 170, 6), 4);  // set count whatever the width

    const QColor green = QColor::fromRgba(0xFF16A34Au);
    const QColor orange = QColor::fromRgba(0xFFEA580Cu);
    const QColor red = QColor::fromRgba(0xFFDC2626u);
    const std::tuple<double, double, QColor> colours[] = {
        {10, 0, green}, {6, 2, orange}, {3, 3, red}, {5, 0, green}, {4.5, 0, orange}, {0, 0, red}, {2, -1, orange}};
    for (const auto& [available, inCart, colour] : colours) {
        EXPECT_EQ(ProductTileModel::stockColor(available, inCart), colour) << available << " - " << inCart;
    }

    const Product storable(test::SaleShop::product(1, "Café", 2.5, {1}, true));
    const Product plain(test::SaleShop::product(2, "Thé", 3.0));
    const StockInfo six(1, 6, 9, 6, QDateTime::fromSecsSinceEpoch(1'800'000'000));
    const auto chip = ProductTileModel::stockChip(true, storable, &six, 2, QStringLiteral("fr"));
    ASSERT_TRUE(chip);
    EXPECT_EQ(chip->label, QStringLiteral("6"));  // the available quantity, not what is left
    EXPECT_EQ(chip->color, orange);
    EXPECT_FALSE(ProductTileModel::stockChip(false, storable, &six, 0, QStringLiteral("fr")));
    EXPECT_FALSE(ProductTileModel::stockChip(true, plain, &six, 0, QStringLiteral("fr")));
    EXPECT_FALSE(ProductTileModel::stockChip(true, storable, nullptr, 0, QStringLiteral("fr")));

    // A stock chip's figure within its room, here ten glyphs: the figure when it fits, else a bound it exceeds
    // that fits, never one smaller than the figure, nothing when no bound fits; each kept apart from the text
    // around it, so that a sign stays before its figure in a right-to-left row.
    const auto glyphs = [](const QString& text) {
        QString bare = text;
        bare.remove(QChar(0x2068)).remove(QChar(0x2069));
        return static_cast<int>(bare.size());
    };
    const auto isolated = [](const char* text) { return Fmt::isolated(QString::fromLatin1(text)); };
    const std::tuple<double, int, QString> fitted[] = {
        {12, 10, isolated("12")},
        {-3.5, 10, isolated("-3,5")},
        {1234567890, 10, isolated("1234567890")},
        {12345678901, 10, isolated(">999999999")},
        {1e308, 10, isolated(">999999999")},
        {std::numeric_limits<double>::infinity(), 10, isolated(">999999999")},
        {-1e308, 10, isolated("<-99999999")},
        {123.456, 5, isolated(">99")},
        {1234.5678, 6, isolated(">999")},
        {1e308, 1, QString()},
        {std::numeric_limits<double>::quiet_NaN(), 10, QString()},
    };
    for (const auto& [quantity, room, label] : fitted) {
        EXPECT_EQ(ProductTileModel::fittedQuantity(quantity, QStringLiteral("fr"), glyphs, room), label)
            << quantity << " in " << room;
    }

    Json withBarcode = test::SaleShop::product(7, "Lait", 1);
    withBarcode["barcode"] = "3760001";
    EXPECT_EQ(ProductTileModel::code(Product(withBarcode)), QStringLiteral("3760001"));
    withBarcode["default_code"] = "LAIT-1";
    EXPECT_EQ(ProductTileModel::code(Product(withBarcode)), QStringLiteral("LAIT-1"));
    withBarcode["default_code"] = false;
    EXPECT_EQ(ProductTileModel::code(Product(withBarcode)), QStringLiteral("3760001"));
    EXPECT_EQ(ProductTileModel::code(plain), QString());
}

TEST(ProductTileModel, DisplayedUnitPrice) {
    const PosBootstrap boot(test::SaleShop::bootstrap());
    const CartCalculator calculator(boot);
    const Product cafe(test::SaleShop::product(1, "Café", 2.5, {1}));      // 20 % added
    const Product pommes(test::SaleShop::product(3, "Pommes", 4.2, {2}));  // 10 % included
    struct Case {
        const char* name;
        const Product& product;
        std::optional<int64_t> fiscalPosition;
        std::optional<int64_t> pricelist;
        bool included;
        double price;
    };
    const Case cases[] = {
        {"added tax, without", cafe, std::nullopt, 2, false, 2.5},
        {"added tax, with", cafe, std::nullopt, 2, true, 3.0},
        {"pricelist 10 % off", cafe, std::nullopt, 1, true, 2.7},
        {"included tax, with", pommes, std::nullopt, 2, true, 4.2},
        {"included tax, without", pommes, std::nullopt, 2, false, 3.82},
        {"fiscal position exempts", cafe, 5, 2, true, 2.5},
        {"exempted included tax taken out", pommes, 5, 2, true, 3.82},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(
            ProductTileModel::displayUnitPrice(calculator, c.product, boot, c.fiscalPosition, c.pricelist, c.included),
            c.price, 1e-9);
    }
    // show_taxes off: always with taxes; on: the configuration decides.
    EXPECT_TRUE(ProductTileModel::taxIncludedDisplay(false, boot.config()));
    EXPECT_EQ(ProductTileModel::taxIncludedDisplay(true, boot.config()), boot.config().taxIncludedDisplay());
}

}  // namespace
}  // namespace corvel

namespace corvel {
namespace {

TEST(ProductImageCache, LoadsOnceAndForgetsWithThePointOfSale) {
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");

    ProductImageCache cache;
    std::vector<int64_t> asked;
    QPromise<std::optional<QByteArray>> slow;
    cache.setLoader([&](int64_t id) {
        asked.push_back(id);
        if (id == 3) {
            return slow.future();
        }
        return QtFuture::makeReadyFuture(id == 1 ? std::optional<QByteArray>(png) : std::nullopt);
    });
    QPixmap pixmap;
    EXPECT_EQ(cache.state(1, &pixmap), ProductImageCache::State::loading);
    EXPECT_EQ(cache.state(2, &pixmap), ProductImageCache::State::loading);
    EXPECT_EQ(cache.state(3, &pixmap), ProductImageCache::State::loading);
    CORVEL_WAIT_EQ(cache.state(1, &pixmap), ProductImageCache::State::ready);
    EXPECT_EQ(pixmap.size(), QSize(4, 4));
    EXPECT_EQ(cache.state(2, &pixmap), ProductImageCache::State::none);  // the store holds none: placeholder
    EXPECT_EQ(asked, (std::vector<int64_t>{1, 2, 3}));                   // each asked once

    // Another point of sale: a load of the previous one that ends now is dropped.
    cache.setLoader([](int64_t) { return QtFuture::makeReadyFuture(std::optional<QByteArray>()); });
    slow.start();
    slow.addResult(std::optional<QByteArray>(png));
    slow.finish();
    QCoreApplication::processEvents();
    QTest::qWait(20);
    EXPECT_EQ(cache.state(3, &pixmap), ProductImageCache::State::loading);
    CORVEL_WAIT_EQ(cache.state(3, &pixmap), ProductImageCache::State::none);
}

}  // namespace
}  // namespace corvel

namespace corvel {
namespace {

// Rows of the two pictures that differ anywhere along them.
std::vector<int> differingRows(const QImage& a, const QImage& b) {
    std::vector<int> rows;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y)) {
                rows.push_back(y);
                break;
            }
        }
    }
    return rows;
}

// A two-line Arabic name is drawn with a fallback font whose ascent is taller than the interface font's: its
// second line must still end above the code line.
TEST(ProductTile, ANameInAnotherScriptStaysAboveTheCodeLine) {
    const auto tile = [](const char* name, const char* code) {
        Json row = test::SaleShop::product(1, name, 2.5);
        row["default_code"] = code;
        ProductListModel model;
        model.setProducts({Product(row)});
        ProductGridContext context;
        ProductImageCache images;
        ProductTileDelegate delegate(model, context, images, nullptr);
        QImage image(150, 176, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        QStyleOptionViewItem option;
        option.rect = image.rect();
        option.direction = Qt::RightToLeft;
        delegate.paint(&painter, option, model.index(0));
        return image;
    };
    const char* longName = "زيت الأركان الغذائي الطبيعي 250 مل";
    const QImage drawn = tile(longName, "REF-1");
    const std::vector<int> nameRows = differingRows(drawn, tile(" ", "REF-1"));
    const std::vector<int> codeRows = differingRows(drawn, tile(longName, "WWW-8"));
    ASSERT_FALSE(nameRows.empty());
    ASSERT_FALSE(codeRows.empty());
    EXPECT_LT(nameRows.back(), codeRows.front());
}

// A stock chip never runs out of its tile nor under the in-cart badge, whatever figure the stock holds: the
// columns a chip paints lie between the tile's start and the badge's corner, left to right and right to left.
TEST(ProductTile, AStockChipStaysInsideItsTile) {
    const auto tile = [](std::optional<double> onHand, Qt::LayoutDirection direction) {
        ProductListModel model;
        model.setProducts({Product(test::SaleShop::product(1, "Café", 2.5, {1}, true))});
        ProductGridContext context;
        if (onHand) {
            context.stock.insert(1, StockInfo(1, *onHand, *onHand, *onHand, QDateTime::fromSecsSinceEpoch(0)));
        }
        ProductImageCache images;
        ProductTileDelegate delegate(model, context, images, nullptr);
        QImage image(150, 176, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        QStyleOptionViewItem option;
        option.rect = image.rect();
        option.direction = direction;
        delegate.paint(&painter, option, model.index(0));
        return image;
    };
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        const QImage bare = tile(std::nullopt, direction);
        for (const double onHand : {7.0, 9999999999999.0, -9999999999999.0, 1e308, 123456.789}) {
            SCOPED_TRACE(std::to_string(onHand) + (direction == Qt::RightToLeft ? " right to left" : ""));
            const QImage drawn = tile(onHand, direction);
            int first = drawn.width();
            int last = -1;
            for (int y = 0; y < drawn.height(); ++y) {
                for (int x = 0; x < drawn.width(); ++x) {
                    if (drawn.pixel(x, y) != bare.pixel(x, y)) {
                        first = std::min(first, x);
                        last = std::max(last, x);
                    }
                }
            }
            ASSERT_GE(last, 0) << "a chip is drawn";
            // The badge's corner: its inset and its 26 pixels, within the tile's 3-pixel gap.
            const int badge = 3 + 4 + 26;
            if (direction == Qt::LeftToRight) {
                EXPECT_LT(last, drawn.width() - badge);
            } else {
                EXPECT_GE(first, badge);
            }
        }
    }
}

}  // namespace
}  // namespace corvel

namespace corvel {
namespace {

// As the button narrows, the whole label shrinks (to 70 % of its size), then the key hint goes, and the
// name is cut only when it no longer fits even so.
TEST(FitButton, TheLabelShrinksThenTheKeyHintGoesThenTheNameIsCut) {
    FitButton button(ButtonKind::Outlined, QString());
    button.setFullText(QStringLiteral("Carte bancaire"), QStringLiteral("  F11"));
    button.setAttribute(Qt::WA_DontShowOnScreen);
    button.show();
    QStringList shown;
    double smallestWhole = 1.0;
    for (int width = 600; width >= 60; width -= 2) {
        button.resize(width, 50);
        if (shown.isEmpty() || shown.back() != button.text()) {
            shown << button.text();
        }
        if (button.text() == QStringLiteral("Carte bancaire")) {
            smallestWhole = std::min(smallestWhole, button.textScale());
        }
    }
    ASSERT_GE(shown.size(), 3) << shown.join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(shown[0], QStringLiteral("Carte bancaire  F11"));
    EXPECT_EQ(shown[1], QStringLiteral("Carte bancaire"));
    EXPECT_LT(smallestWhole, 1.0) << "the whole name shrank before it was cut";
    EXPECT_TRUE(shown[2].endsWith(QStringLiteral("…"))) << shown[2].toStdString();
    EXPECT_DOUBLE_EQ(button.textScale(), button.smallestScale());
    EXPECT_EQ(button.toolTip(), QStringLiteral("Carte bancaire  F11"));
}

// At 100 % the button's label is drawn at 14 or 16 px: shrunk, it stays at a size read at arm's length (never the
// 9 or 10 px of 70 %), the key hint going first ("Mettre en attente  F4", "Virement bancaire  F11").
TEST(FitButton, AShrunkLabelStaysReadable) {
    for (const auto& [name, hint] : {std::pair{"Mettre en attente", "  F4"}, std::pair{"Virement bancaire", "  F11"}}) {
        SCOPED_TRACE(name);
        FitButton button(ButtonKind::Outlined, QString());
        QFont font = button.font();
        font.setPixelSize(14);
        button.setFont(font);
        button.setFullText(QString::fromUtf8(name), QString::fromLatin1(hint));
        button.setAttribute(Qt::WA_DontShowOnScreen);
        button.show();
        bool shrunk = false;
        for (int width = 400; width >= 60; width -= 2) {
            button.resize(width, 50);
            if (const std::optional<QFont> drawn = button.fittedFont()) {
                shrunk = true;
                EXPECT_GE(QFontInfo(*drawn).pixelSize(), FitButton::kReadablePx) << width;
            }
        }
        EXPECT_TRUE(shrunk);
    }
}

// The cash and card keys share their row three parts to two; a name that would be cut there borrows from the
// other key down to what the other's own name needs; where both cannot be whole, the lender keeps its own name.
TEST(PayKeysShare, ALongNameBorrowsFromTheOtherKeyDownToWhatItsNameNeeds) {
    const struct {
        const char* name;
        int row, cashLeast, cardLeast;
        int cash, card;
    } cases[] = {
        {"both names fit: three to two", 500, 120, 150, 300, 200},
        {"a long card name at a large zoom borrows", 400, 100, 230, 170, 230},
        {"the cash name needs what it has: the card borrows only what is spare", 400, 210, 230, 210, 190},
        {"a long cash name borrows from a short card name", 300, 230, 60, 230, 70},
        {"no room at all", 0, 100, 100, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PayKeysShare::Widths widths = PayKeysShare::share(c.row, c.cashLeast, c.cardLeast);
        EXPECT_EQ(widths.cash, c.cash);
        EXPECT_EQ(widths.card, c.card);
        EXPECT_EQ(widths.cash + widths.card, std::max(0, c.row));
    }
    // Where both names fit at their full size, each keeps that much: the card's name is not shrunk to lend the cash
    // key a share it does not need; where they do not both fit, the least widths rule.
    const struct {
        const char* name;
        int row, cashLeast, cardLeast, cashFull, cardFull;
        int cash, card;
    } whole[] = {
        {"both whole at full size: the card keeps its full width", 400, 100, 150, 140, 215, 185, 215},
        {"both whole at full size with room to spare: three to two", 600, 100, 150, 140, 215, 360, 240},
        {"not both at full size: down to the least widths", 340, 100, 150, 140, 215, 190, 150},
    };
    for (const auto& c : whole) {
        SCOPED_TRACE(c.name);
        const PayKeysShare::Widths widths =
            PayKeysShare::share(c.row, c.cashLeast, c.cardLeast, c.cashFull, c.cardFull);
        EXPECT_EQ(widths.cash, c.cash);
        EXPECT_EQ(widths.card, c.card);
    }
    // The least width a key reports holds its name whole, shrunk as far as it may.
    FitButton button(ButtonKind::Outlined, QString());
    button.setFullText(QStringLiteral("Virement bancaire"), QStringLiteral("  F11"));
    button.setAttribute(Qt::WA_DontShowOnScreen);
    button.show();
    button.resize(button.wholeNameWidth(), 50);
    EXPECT_EQ(button.text(), QStringLiteral("Virement bancaire"));
    button.resize(button.wholeNameWidth() - 12, 50);
    EXPECT_NE(button.text(), QStringLiteral("Virement bancaire"));
}

// Narrower than its label, the button first draws the whole label smaller (down to a floor), so nothing is left
// out or cut while a smaller size still fits; whatever it shows fits the room the style leaves.
TEST(FitButton, ShrinksBeforeLeavingAnythingOut) {
    FitButton button(ButtonKind::Outlined, QString());
    button.setFullText(QStringLiteral("Virement bancaire"), QStringLiteral("  F11"));
    button.setAttribute(Qt::WA_DontShowOnScreen);
    button.show();
    bool shrunkWhole = false;
    for (int width = 600; width >= 60; width -= 2) {
        button.resize(width, 50);
        QStyleOptionButton option;
        option.initFrom(&button);
        option.text = button.text();
        const int room = button.style()->subElementRect(QStyle::SE_PushButtonContents, &option, &button).width();
        const QFont drawn = button.fittedFont().value_or(button.font());
        if (!button.text().contains(QChar(0x2026))) {
            EXPECT_LE(QFontMetrics(drawn).horizontalAdvance(button.text()), room) << width;
        }
        if (button.fittedFont() && button.text() == QStringLiteral("Virement bancaire  F11")) {
            shrunkWhole = true;
            EXPECT_LT(QFontInfo(drawn).pixelSize(), QFontInfo(button.font()).pixelSize());
            EXPECT_GT(QFontMetrics(button.font()).horizontalAdvance(button.text()), room - 4)
                << "shrunk only where the styled size would not fit";
        }
    }
    EXPECT_TRUE(shrunkWhole);
}

}  // namespace
}  // namespace corvel
