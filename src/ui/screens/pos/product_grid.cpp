/*
 * Shows the products as a grid of painted tiles and loads their pictures as the tiles are painted.
 * New products fill the model and the id-to-row map; a new context brings what prices, stock chips
 * and cart badges are drawn from; relayout turns the grid's size into one cell size shared by the
 * tiles. Painting asks the image cache for a picture, and its arrival repaints the view. Painting,
 * tooltips and the cost widgets laid over the tiles take their geometry from the same delegate
 * helpers, so a change there moves them together.
 */
#include "ui/screens/pos/product_grid.h"

#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTextLayout>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "core/fmt.h"
#include "domain/pos/cart_calculator.h"
#include "l10n/s.h"
#include "l10n/tr_context.h"
#include "ui/controls/icon_set.h"
#include "ui/controls/painted_text.h"
#include "ui/controls/toast_host.h"
#include "ui/screens/pos/product_column_plan.h"
#include "ui/screens/pos/product_tile_model.h"
#include "ui/theme/theme.h"

namespace corvel {

// ---- images

void ProductImageCache::setLoader(Loader loader) {
    m_loader = std::move(loader);
    // Reads started by the former loader cannot be called back, so they are outdated instead:
    // their callback compares the number it captured with this one and drops its result. Clearing
    // m_loading as well lets the same products be asked for again at once.
    ++m_generation;
    m_pixmaps.clear();
    m_none.clear();
    m_loading.clear();
}

// Meant to be called from painting: it never waits. The first call for a product starts the read
// and answers loading; a call after the loaded signal finds the result. The pixmap is written only
// when the answer is ready.
ProductImageCache::State ProductImageCache::state(int64_t productId, QPixmap* pixmap) {
    if (const auto found = m_pixmaps.constFind(productId); found != m_pixmaps.constEnd()) {
        *pixmap = *found;
        return State::ready;
    }
    if (m_none.contains(productId)) {
        return State::none;
    }
    if (!m_loader) {
        return State::none;
    }
    if (!m_loading.contains(productId)) {
        // Marked before the read starts, so that repaints in the meantime do not start a second
        // read of the same product.
        m_loading.insert(productId);
        auto* watcher = new QFutureWatcher<std::optional<QByteArray>>(this);
        const uint64_t generation = m_generation;
        // Connected before setFuture, so that a read which finishes at once is still reported.
        connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, productId, generation] {
            watcher->deleteLater();
            if (generation != m_generation) {
                return;
            }
            // Taken out before the result is read: after a failed read the product is in none of
            // the three sets, so the next paint tries again. A read that succeeds without a usable
            // picture goes to m_none instead and is not repeated.
            m_loading.remove(productId);
            std::optional<QByteArray> bytes;
            try {
                bytes = watcher->result();
            } catch (...) {
                // A failed read leaves the picture area empty, as while loading.
                return;
            }
            QPixmap loaded;
            if (!bytes || !loaded.loadFromData(*bytes)) {
                m_none.insert(productId);
            } else {
                // A full cache is emptied whole rather than by its oldest entries. Pictures still
                // on screen are read again when their tiles are next painted.
                if (m_pixmaps.size() >= kMaxKept) {
                    m_pixmaps.clear();
                }
                m_pixmaps.insert(productId, loaded);
            }
            // Emitted for a product without a picture too, so its tile is repainted with the
            // placeholder. The local pixmap bears the signal's name, hence the explicit this.
            emit this->loaded(productId);
        });
        watcher->setFuture(m_loader(productId));
    }
    return State::loading;
}

// ---- model

void ProductListModel::setProducts(std::vector<Product> products) {
    // The reset makes the view drop its indexes and its layout. An index's row is the position in
    // m_products, so an index kept from before would point at another product.
    beginResetModel();
    m_products = std::move(products);
    endResetModel();
}

int ProductListModel::rowCount(const QModelIndex& parent) const {
    // A flat list: an item has no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : static_cast<int>(m_products.size());
}

QVariant ProductListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        return product(index.row()).name();
    }
    return {};
}

// ---- delegate

namespace {

// Each text in its own direction (a French name stays readable in the Arabic interface, a price keeps its digits
// and currency in order), placed on the start side of the interface.
void drawLine(QPainter* p, const QRect& rect, const QString& text, bool rtlLayout, bool rtlText,
              PaintedText::Elision elision) {
    p->save();
    // The direction orders the characters, the alignment chooses the side, and the two may differ.
    // Without AlignAbsolute, Qt would mirror the alignment under a right-to-left direction and
    // push an Arabic name in a French interface to the wrong side.
    p->setLayoutDirection(rtlText ? Qt::RightToLeft : Qt::LeftToRight);
    PaintedText::draw(*p, rect,
                      Qt::AlignAbsolute | (rtlLayout ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop |
                          Qt::TextSingleLine | Qt::TextDontClip,
                      text, elision);
    p->restore();
}

// How far a text's line ascent exceeds the font's own: characters the font lacks (Arabic) come from a fallback
// font with a taller ascent, which would push the baseline down and the glyphs into the line below.
int fallbackRise(const QString& text, const QFont& font, QPaintDevice* device) {
    // Measuring a layout costs more than scanning the text, so texts wholly below U+0590 (Latin,
    // Greek and Cyrillic among them) skip it.
    const bool outsideLatin = std::any_of(text.cbegin(), text.cend(), [](QChar ch) { return ch.unicode() >= 0x0590; });
    if (!outsideLatin) {
        return 0;
    }
    QTextLayout layout(text, font, device);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    // A width no name reaches keeps the whole text on one line, so that the tallest glyph counts
    // wherever it stands. With a line ascent of 20 and a font ascent of 15 the rise is 5.
    line.setLineWidth(1e6);
    layout.endLayout();
    return std::max(0, static_cast<int>(std::lround(line.ascent())) - QFontMetrics(font, device).ascent());
}

}  // namespace

ProductTileDelegate::ProductTileDelegate(const ProductListModel& model, const ProductGridContext& context,
                                         ProductImageCache& images, QObject* parent)
    : QStyledItemDelegate(parent), m_model(model), m_context(context), m_images(images) {}

QSize ProductTileDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    // The same size for any index, as the view is told to expect with uniform item sizes; relayout
    // sets it.
    return m_cell;
}

QRect ProductTileDelegate::stockChipRect(const QStyleOptionViewItem& option, const QRect& tile,
                                         const QString& label) const {
    // Used for painting and for the tooltip's hit test alike, so the two must be given the same
    // tile and label to agree.
    const Theme& theme = Theme::of(option.widget);
    const QFontMetrics metrics(theme.fontAt(12, 600));
    const int width = metrics.horizontalAdvance(label) + theme.px(14);
    const int height = metrics.height() + theme.px(6);
    const int inset = theme.px(4);
    const bool rtl = option.direction == Qt::RightToLeft;
    return QRect(rtl ? tile.right() - inset - width : tile.left() + inset, tile.top() + inset, width, height);
}

QString ProductTileDelegate::stockChipLabel(const QStyleOptionViewItem& option, const QRect& tile, double available,
                                            const QString& language) const {
    const Theme& theme = Theme::of(option.widget);
    const QFontMetrics metrics(theme.fontAt(12, 600));
    // The chip's insets and padding, and the in-cart badge at the other corner with its own inset.
    const int inset = theme.px(4);
    // The three insets are the chip's outer one, the badge's outer one and the space between them.
    // Before scaling, a tile 150 wide leaves 150 - 12 - 26 - 14 = 98 for the text. The badge's
    // room is taken off even when there is no badge, so the room stays the same when the product
    // enters the cart.
    const int room = tile.width() - 3 * inset - 2 * theme.px(13) - theme.px(14);
    return ProductTileModel::fittedQuantity(
        available, language, [&metrics](const QString& text) { return metrics.horizontalAdvance(text); }, room);
}

void ProductTileDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const Theme& theme = Theme::of(option.widget);
    const ColorScheme& c = theme.scheme;
    const Product& product = m_model.product(index.row());
    const QString language = S::of(option.widget).languageCode();
    const bool rtl = option.direction == Qt::RightToLeft;
    // Half the spacing on each side of the cell: two neighbouring tiles add up to the whole.
    const int gap = theme.px(ProductTileModel::kSpacing) / 2;
    const QRect tile = option.rect.adjusted(gap, gap, -gap, -gap);

    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // Half a pixel inward, the one-pixel outline runs through pixel centres and stays sharp and
    // inside the tile.
    shape.addRoundedRect(QRectF(tile).adjusted(0.5, 0.5, -0.5, -0.5), theme.px(12), theme.px(12));
    p->fillPath(shape, c.surfaceContainerLow);
    if (option.state.testFlag(QStyle::State_MouseOver)) {
        p->fillPath(shape, QColor(c.primary.red(), c.primary.green(), c.primary.blue(), 18));
    }
    p->setPen(QPen(c.outlineVariant, 1));
    p->drawPath(shape);

    // Texts at the bottom: two lines of name, a code line, the price.
    const QFont nameFont = theme.fontAt(14, 600);
    const QFont codeFont = theme.fontAt(11.5);
    const QFont priceFont = theme.fontAt(15, 700);
    const QFontMetrics nameMetrics(nameFont);
    const QFontMetrics codeMetrics(codeFont);
    const QFontMetrics priceMetrics(priceFont);
    const int pad = theme.px(8);
    const QString code = ProductTileModel::code(product);
    // Must stay the condition textHeight uses, or the room kept for the price and the price drawn
    // would part.
    const bool priced = m_context.calculator && m_context.boot;
    const QRect picture = pictureRect(theme, tile, product);

    QPixmap pixmap;
    bool placeholder = true;
    if (ProductTileModel::wantsImage(m_context.productImages, product)) {
        const ProductImageCache::State state = m_images.state(product.id(), &pixmap);
        // While the picture loads the area stays empty; the box icon is for a product known to
        // have none, or whose image is not wanted.
        placeholder = state == ProductImageCache::State::none;
        if (state == ProductImageCache::State::ready) {
            // The picture is fitted inside the area and centred: 400 by 200 in an area of 100 by
            // 100 is drawn 100 by 50. A small picture is enlarged the same way.
            const QSize target = pixmap.size().scaled(picture.size(), Qt::KeepAspectRatio);
            const QRect where(picture.center().x() - target.width() / 2, picture.center().y() - target.height() / 2,
                              target.width(), target.height());
            p->drawPixmap(where, pixmap);
        }
    }
    if (placeholder) {
        const int icon = std::min(theme.px(40), picture.height());
        IconSet::paint(*p, Icon::Box,
                       QRectF(picture.center().x() - icon / 2.0, picture.center().y() - icon / 2.0, icon, icon),
                       c.outline);
    }

    // In-cart badge, top end corner.
    const auto inCart = m_context.inCart.find(product.id());
    const double qtyInCart = inCart == m_context.inCart.end() ? 0.0 : inCart->second;
    // A product missing from the cart counts as 0. A negative quantity, like zero, shows no badge.
    if (qtyInCart > 0) {
        const int radius = theme.px(13);
        const int inset = theme.px(4);
        const QPoint centre(rtl ? tile.left() + inset + radius : tile.right() - inset - radius,
                            tile.top() + inset + radius);
        p->setPen(Qt::NoPen);
        p->setBrush(c.primary);
        p->drawEllipse(centre, radius, radius);
        p->setPen(c.onPrimary);
        p->setFont(theme.fontAt(11, 700));
        PaintedText::draw(*p, QRect(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius), Qt::AlignCenter,
                          Fmt::qty(qtyInCart, language));
    }

    // Stock chip, top start corner.
    const auto stock = m_context.stock.constFind(product.id());
    const auto chip = ProductTileModel::stockChip(
        m_context.stockDisplay, product, stock == m_context.stock.constEnd() ? nullptr : &*stock, qtyInCart, language);
    const QString label = chip ? stockChipLabel(option, tile, chip->available, language) : QString();
    // An empty label means no chip at all, rather than an empty coloured pill.
    if (chip && !label.isEmpty()) {
        const QRect rect = stockChipRect(option, tile, label);
        p->setPen(Qt::NoPen);
        p->setBrush(c.surface);
        // The surface colour goes under the tint, which at 18% would otherwise let the picture
        // show through behind the figures.
        p->drawRoundedRect(rect, theme.px(8), theme.px(8));
        QColor tint = chip->color;
        tint.setAlphaF(0.18);
        p->setBrush(tint);
        p->drawRoundedRect(rect, theme.px(8), theme.px(8));
        p->setPen(chip->color);
        p->setFont(theme.fontAt(12, 600));
        PaintedText::draw(*p, rect, Qt::AlignCenter, label);
    }

    // Texts.
    int y = picture.bottom() + pad / 2;
    const int textWidth = tile.width() - 2 * pad;
    p->setPen(c.onSurface);
    p->setFont(nameFont);
    {
        // Two lines at most, the second cut with an ellipsis.
        const QString name = product.name();
        // The direction is taken from the whole name and used for both lines, so that a second
        // line beginning with a Latin word or a number does not switch sides of the sentence.
        const bool nameRtl = name.isRightToLeft();
        QString first = name;
        QString rest;
        // Measured as the painter lays the line out (a fallback font's glyphs may reach past their advance).
        const auto widthOf = [&](const QString& text) {
            return nameMetrics.boundingRect(QRect(0, 0, 100000, 100000), Qt::TextSingleLine, text).width();
        };
        if (widthOf(name) > textWidth) {
            int cut = name.size();
            // Shortens by one character at a time until the start fits. At least one character
            // remains, however narrow the tile.
            while (cut > 1 && widthOf(name.left(cut)) > textWidth) {
                --cut;
            }
            // Looks one character past the cut, so a word that ends exactly there is kept whole.
            // For "Orange juice fresh" a cut of 12 finds the space at 12 and keeps "Orange juice";
            // a cut of 10 goes back to the space at 6 and leaves "juice fresh" for the second
            // line. With no space after the first character, the word itself is split.
            const int space = name.left(cut + 1).lastIndexOf(QLatin1Char(' '));
            if (space > 0) {
                cut = space;
            }
            first = name.left(cut).trimmed();
            rest = nameMetrics.elidedText(name.mid(cut).trimmed(), Qt::ElideRight, textWidth);
        }
        // Each line on the baseline the font gives it, whatever font draws its glyphs.
        const auto nameLine = [&](const QString& text) {
            const int rise = fallbackRise(text, nameFont, p->device());
            // The rectangle starts higher by the rise and is taller by as much, so a taller
            // fallback ascent ends on the same baseline as the font's own.
            drawLine(p, QRect(tile.left() + pad, y - rise, textWidth, nameMetrics.lineSpacing() + rise), text, rtl,
                     nameRtl, PaintedText::Elision::byDesign);
        };
        nameLine(first);
        y += nameMetrics.lineSpacing();
        if (!rest.isEmpty()) {
            nameLine(rest);
        }
        // The second line's height is used up even when the name fits on one, because textHeight
        // counts two.
        y += nameMetrics.lineSpacing();
    }
    if (!code.isEmpty()) {
        p->setFont(codeFont);
        p->setPen(c.onSurfaceVariant);
        // The code and the price are drawn left to right whatever the interface, though still
        // placed on its start side.
        drawLine(p, QRect(tile.left() + pad, y, textWidth, codeMetrics.lineSpacing()),
                 codeMetrics.elidedText(code, Qt::ElideRight, textWidth), rtl, false, PaintedText::Elision::byDesign);
        y += codeMetrics.lineSpacing();
    }
    if (priced) {
        // Whether the price shown includes tax follows both the context's setting and the
        // configuration in boot.
        const bool included = ProductTileModel::taxIncludedDisplay(m_context.showTaxes, m_context.boot->config());
        const double price =
            ProductTileModel::displayUnitPrice(*m_context.calculator, product, *m_context.boot,
                                               m_context.fiscalPositionId, m_context.pricelistId, included);
        p->setFont(priceFont);
        p->setPen(c.primary);
        drawLine(p, QRect(tile.left() + pad, y, textWidth, priceMetrics.lineSpacing()),
                 Fmt::money(price, m_context.boot->currency(), language), rtl, false, PaintedText::Elision::never);
    }
    p->restore();
}

// The height paint needs below the picture, and it has to follow paint line by line: the same
// fonts, two lines of name, and the code and price under the same conditions. With line heights
// of, say, 20, 16 and 21 and the 8 of margin, it is 40 + 16 + 21 + 8 = 85, or 69 without a code.
int ProductTileDelegate::textHeight(const Theme& theme, bool withCode) const {
    const bool priced = m_context.calculator && m_context.boot;
    return QFontMetrics(theme.fontAt(14, 600)).lineSpacing() * 2 +
           (withCode ? QFontMetrics(theme.fontAt(11.5)).lineSpacing() : 0) +
           (priced ? QFontMetrics(theme.fontAt(15, 700)).lineSpacing() : 0) + theme.px(8);
}

// Counts a code line whether or not a product has one, since one cell height serves the whole grid
// and the fullest tile must fit.
int ProductTileDelegate::leastHeight(const Theme& theme) const {
    // The least picture is as tall as the in-cart badge: the badge and the stock chip lie on it, not on the name.
    return textHeight(theme, true) + theme.px(kLeastPicture) + 2 * theme.px(8);
}

QRect ProductTileDelegate::pictureRect(const Theme& theme, const QRect& tile, const Product& product) const {
    // The picture gets what the texts and the two margins leave: in a tile 200 high with 85 of
    // text and margins of 8, that is 200 - 85 - 16 = 99. A product without a code gets a picture
    // taller by that line. The floor keeps the area from vanishing or turning negative in a very
    // low tile.
    const int pad = theme.px(8);
    return QRect(tile.left() + pad, tile.top() + pad, tile.width() - 2 * pad,
                 std::max(theme.px(24),
                          tile.height() - textHeight(theme, !ProductTileModel::code(product).isEmpty()) - 2 * pad));
}

bool ProductTileDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) {
    if (event->type() != QEvent::ToolTip || !index.isValid()) {
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }
    const Product& product = m_model.product(index.row());
    const QString language = S::of(view).languageCode();
    // The chip is worked out again from the same inputs as in paint, because painted chips leave
    // nothing behind to ask. A change to either call must be made in both.
    const auto stock = m_context.stock.constFind(product.id());
    const auto inCart = m_context.inCart.find(product.id());
    const auto chip = ProductTileModel::stockChip(m_context.stockDisplay, product,
                                                  stock == m_context.stock.constEnd() ? nullptr : &*stock,
                                                  inCart == m_context.inCart.end() ? 0.0 : inCart->second, language);
    const int gap = Theme::of(view).px(ProductTileModel::kSpacing) / 2;
    const QRect tile = option.rect.adjusted(gap, gap, -gap, -gap);
    if (chip &&
        stockChipRect(option, tile, stockChipLabel(option, tile, chip->available, language)).contains(event->pos())) {
        QToolTip::showText(
            event->globalPos(),
            TrContext::tr(view, QStringLiteral("stock.tooltip"),
                          {{QStringLiteral("available"), Fmt::isolated(Fmt::qty(chip->available, language))},
                           {QStringLiteral("forecast"), Fmt::isolated(Fmt::qty(chip->forecast, language))},
                           {QStringLiteral("time"), Fmt::isolated(Fmt::dateTime(chip->updated))}}),
            view);
        return true;
    }
    // Anywhere else on the tile the tooltip gives the full name, which the tile may have cut.
    QToolTip::showText(event->globalPos(), product.name(), view);
    return true;
}

// ---- grid

ProductGrid::ProductGrid(QWidget* parent)
    : QWidget(parent),
      m_model(this),
      m_images(this),
      m_stack(new QStackedWidget(this)),
      m_view(new QListView(m_stack)),
      m_empty(new QLabel(m_stack)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_stack);
    // The delegate is handed the grid's own model, context and image cache once, here; later
    // changes reach it through these objects and not through further calls.
    m_delegate = new ProductTileDelegate(m_model, m_context, m_images, this);
    m_view->setObjectName(QStringLiteral("productList"));
    m_view->setModel(&m_model);
    m_view->setItemDelegate(m_delegate);
    m_view->setViewMode(QListView::ListMode);
    m_view->setFlow(QListView::LeftToRight);
    m_view->setWrapping(true);
    m_view->setResizeMode(QListView::Adjust);
    m_view->setUniformItemSizes(true);
    m_view->setMovement(QListView::Static);
    m_view->setSelectionMode(QAbstractItemView::NoSelection);
    // Each tile is a key: a message never hides one.
    m_view->setProperty(ToastHost::kItemsAreKeysProperty, true);
    m_view->setFocusPolicy(Qt::NoFocus);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Always shown, so the width left for the tiles does not depend on how many rows there are;
    // relayout takes the bar's width off in every case.
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_view->setMouseTracking(true);
    m_view->viewport()->setAutoFillBackground(false);
    m_view->setAutoFillBackground(false);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    m_empty->setProperty("role", QStringLiteral("caption"));
    m_stack->addWidget(m_view);
    m_stack->addWidget(m_empty);
    connect(m_view, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid()) {
            emit productChosen(m_model.product(index.row()));
        }
    });
    // The product's id is ignored and the whole viewport repainted; the tile concerned then finds
    // its picture in the cache.
    connect(&m_images, &ProductImageCache::loaded, m_view->viewport(), qOverload<>(&QWidget::update));
    connect(m_view->verticalScrollBar(), &QScrollBar::valueChanged, this, &ProductGrid::placeCostChips);
    m_chipTimer.setSingleShot(true);
    // With a zero single-shot delay, several requests in one turn of the event loop make one pass,
    // run once control is back in the loop.
    m_chipTimer.setInterval(0);
    connect(&m_chipTimer, &QTimer::timeout, this, &ProductGrid::placeCostChips);
}

void ProductGrid::setImageLoader(ProductImageCache::Loader loader) {
    m_images.setLoader(std::move(loader));
    // The cache is now empty, so the visible tiles must be painted again to ask the new loader.
    m_view->viewport()->update();
}

void ProductGrid::setProducts(std::vector<Product> products, bool catalogHasProducts) {
    const bool none = products.empty();
    // Rebuilt with the model and before the products are moved into it: setContext finds the tiles
    // to repaint through this map, and stale rows would repaint the wrong ones.
    m_rows.clear();
    for (size_t row = 0; row < products.size(); ++row) {
        m_rows.emplace(products[row].id(), static_cast<int>(row));
    }
    m_model.setProducts(std::move(products));
    // An empty list has two causes with two texts: the search or category matches nothing, or the
    // catalogue itself holds no product.
    m_empty->setText(none ? TrContext::tr(this, catalogHasProducts ? QStringLiteral("pos.no_match")
                                                                   : QStringLiteral("pos.no_products"))
                          : QString());
    m_stack->setCurrentWidget(none ? static_cast<QWidget*>(m_empty) : m_view);
    m_view->scrollToTop();
    // After the view has laid the new tiles out.
    m_chipTimer.start();
}

void ProductGrid::setContext(ProductGridContext context) {
    // The comparisons need the old context, so they come before the move below. The stock is
    // compared by shared storage, which is quick on a large table; a table with equal contents
    // that was built separately counts as changed and repaints everything.
    const bool columnsChanged = context.gridColumns != m_context.gridColumns;
    // A tile with a price has a line more in its least form.
    const bool pricedChanged = (context.calculator && context.boot) != (m_context.calculator && m_context.boot);
    // A cart edit redraws only the tiles whose in-cart quantity changed; prices, stock and settings redraw all.
    const bool everything =
        columnsChanged || context.boot != m_context.boot || context.calculator != m_context.calculator ||
        context.pricelistId != m_context.pricelistId || context.fiscalPositionId != m_context.fiscalPositionId ||
        !context.stock.isSharedWith(m_context.stock) || context.showTaxes != m_context.showTaxes ||
        context.productImages != m_context.productImages || context.stockDisplay != m_context.stockDisplay;
    std::vector<int64_t> changed;
    if (!everything) {
        // This pass finds quantities added or altered, the next one products that left the cart.
        // From {7: 1, 9: 2} to {7: 3, 5: 1}, the first gives 7 and 5, the second 9.
        for (const auto& [id, qty] : context.inCart) {
            const auto old = m_context.inCart.find(id);
            if (old == m_context.inCart.end() || old->second != qty) {
                changed.push_back(id);
            }
        }
        for (const auto& [id, qty] : m_context.inCart) {
            if (!context.inCart.contains(id)) {
                changed.push_back(id);
            }
        }
    }
    m_context = std::move(context);
    // The cell size depends on the context only through the number of columns and the price line,
    // so other changes keep the layout.
    if (columnsChanged || pricedChanged) {
        relayout();
    }
    if (everything) {
        m_view->viewport()->update();
        return;
    }
    for (const int64_t id : changed) {
        // The cart may hold products that the current search or category does not show; they have
        // no tile to repaint.
        if (const auto row = m_rows.find(id); row != m_rows.end()) {
            m_view->update(m_model.index(row->second));
        }
    }
}

void ProductGrid::setResultsFor(const QString& query) {
    m_view->setAccessibleName(query);
}

QString ProductGrid::emptyText() const {
    // The page in front decides, so the answer is empty whenever tiles are shown.
    return m_stack->currentWidget() == m_empty ? m_empty->text() : QString();
}

QRect ProductGrid::tileRect(int row) const {
    const QRect rect = m_view->visualRect(m_model.index(row));
    // visualRect answers in the viewport's coordinates; the result is in the grid's. It covers the
    // cell, with the half gaps around the painted tile.
    return QRect(m_view->viewport()->mapTo(this, rect.topLeft()), rect.size());
}

void ProductGrid::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

void ProductGrid::relayout() {
    const Theme& theme = Theme::of(this);
    const int scrollBar = m_view->verticalScrollBar()->sizeHint().width();
    // The grid's own width: on a resize the view inside still has its old one.
    const int width = std::max(1, contentsRect().width() - scrollBar - 1);
    m_columns = ProductTileModel::columns(m_context.gridColumns, width, theme.px(ProductTileModel::kMaxTileWidth),
                                          theme.px(ProductTileModel::kSpacing));
    // Rounded down, so the columns together do not exceed the width: 600 for 4 columns gives 150,
    // 602 also gives 150 and leaves 2 pixels over.
    const int cellWidth = std::max(1, width / m_columns);
    const int tileWidth = cellWidth - theme.px(ProductTileModel::kSpacing);
    // A whole row of tiles in a short grid (a large zoom): the tiles lower their picture to the grid's height.
    const int spacing = theme.px(ProductTileModel::kSpacing);
    // The proportion applies to the tile alone, so the spacing is added afterwards, to the full
    // and the least height alike. If the full cell is 190 and the least 140, a grid 160 high gets
    // cells of 160, one whole row; a grid 120 high gets 140 and scrolls.
    const int cellHeight = ProductColumnPlan::rowHeight(
        static_cast<int>(tileWidth / ProductTileModel::kAspect) + spacing, m_delegate->leastHeight(theme) + spacing,
        contentsRect().height() - 2 * m_view->frameWidth());
    // The delegate's size hint and the view's grid must be the same size, since paint derives the
    // tile from the cell it is given.
    m_delegate->setCellSize(QSize(cellWidth, cellHeight));
    m_view->setGridSize(QSize(cellWidth, cellHeight));
    m_view->doItemsLayout();
    // Cells have moved or changed size, so the cost widgets lying on them have to follow.
    m_chipTimer.start();
}

int ProductGrid::leastRowHeight() const {
    // Includes the spacing, as the cells of relayout do, so it can be compared with the height of
    // a row.
    return m_delegate->leastHeight(Theme::of(this)) + Theme::of(this).px(ProductTileModel::kSpacing);
}

void ProductGrid::setCostRevealFactory(CostRevealFactory make) {
    m_makeCost = std::move(make);
    // An empty factory takes the chips away: the pass then keeps none.
    placeCostChips();
}

void ProductGrid::setShowCost(bool on) {
    if (on != m_showCost) {
        m_showCost = on;
        placeCostChips();
    }
}

bool ProductGrid::eventFilter(QObject* watched, QEvent* event) {
    // A chip changes size when its content does, for instance once a cost is revealed, and must
    // then be placed again. The timer defers that to after the event. The pass may itself resize a
    // chip and so ask for one more, which finds the size unchanged and ends there.
    if (event->type() == QEvent::Resize && watched->objectName() == QLatin1String("tileCost")) {
        m_chipTimer.start();
    }
    return QWidget::eventFilter(watched, event);
}

// Reconciles the chips with the tiles in view: those still needed move from m_costChips to kept,
// missing ones are made, and what remains in the old map is removed. If costs are off, the factory
// is empty or the empty page is in front, nothing is kept and every chip goes.
void ProductGrid::placeCostChips() {
    std::unordered_map<int64_t, QWidget*> kept;
    if (m_makeCost && m_showCost && m_stack->currentWidget() == m_view && m_model.rowCount() > 0) {
        const Theme& theme = Theme::of(this);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const QRect area = m_view->viewport()->rect();
        const QModelIndex first = m_view->indexAt(area.topLeft() + QPoint(1, 1));
        const int gap = theme.px(ProductTileModel::kSpacing) / 2;
        // Only the tiles in view carry a chip: a catalogue of thousands would otherwise hold as many widgets.
        for (int row = first.isValid() ? first.row() : 0; row < m_model.rowCount(); ++row) {
            const QRect cell = m_view->visualRect(m_model.index(row));
            // Cells follow each other downward, so the first one below the visible area ends the
            // walk.
            if (cell.top() > area.bottom()) {
                break;
            }
            if (!cell.intersects(area)) {
                continue;
            }
            const Product& product = m_model.product(row);
            QWidget* chip = nullptr;
            if (const auto found = m_costChips.find(product.id()); found != m_costChips.end()) {
                chip = found->second;
                // Erased from the old map, so that the clean-up at the end does not delete a chip
                // still in use.
                m_costChips.erase(found);
            } else {
                // A child of the viewport, so that it is placed in the same coordinates as the
                // cells from visualRect.
                chip = new QWidget(m_view->viewport());
                chip->setObjectName(QStringLiteral("tileCost"));
                auto* holder = new QHBoxLayout(chip);
                holder->setContentsMargins(0, 0, 0, 0);
                // Makes the chip take its content's size whenever that changes; the resize is what
                // eventFilter listens for.
                holder->setSizeConstraint(QLayout::SetFixedSize);
                holder->addWidget(m_makeCost(product, chip));
                chip->installEventFilter(this);
                chip->show();
            }
            // The size must be settled first, as the position below is computed from the chip's
            // width and height.
            chip->adjustSize();
            const QRect tile = cell.adjusted(gap, gap, -gap, -gap);
            const QRect picture = m_delegate->pictureRect(theme, tile, product);
            // From the picture's start corner, growing toward its end; a revealed chip wider than the picture stays
            // on its own tile, over no neighbour's.
            const int start = rtl ? picture.right() - chip->width() + 1 : picture.left();
            // With a tile from 0 to 149 and a picture starting at 8, a chip 145 wide may start at
            // 149 - 145 + 1 = 5 at the latest, so it moves back from 8 to 5. The inner max keeps
            // the upper bound from falling below the lower one, which std::clamp does not allow.
            const int x = std::clamp(start, tile.left(), std::max(tile.left(), tile.right() - chip->width() + 1));
            chip->move(x, picture.bottom() - chip->height() + 1);
            kept.emplace(product.id(), chip);
        }
    }
    // What is left here belongs to tiles no longer in view or no longer listed. A tile that comes
    // back gets a new widget from the factory.
    for (const auto& [id, chip] : m_costChips) {
        chip->deleteLater();
    }
    m_costChips = std::move(kept);
}

}  // namespace corvel
