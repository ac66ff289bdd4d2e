/*
 * Paints the category tiles, flows them onto lines and decides which rows of them the sale screen
 * has height for. A new view goes through show(), which builds every row it could need up front,
 * hidden; fitRows() then picks the form from the room and shows the matching rows, and fitRow()
 * sets each one's height. A later setRoom() only chooses again among the built rows, and a resize
 * only refits those on show. A tap on a tile comes out as categoryChosen with the tile's target,
 * and the bar changes its selection only when it is given another view.
 */
#include "ui/screens/pos/category_bar.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

#include "core/fmt.h"
#include "l10n/tr_context.h"
#include "ui/controls/error_banner.h"
#include "ui/controls/icon_set.h"
#include "ui/controls/painted_text.h"
#include "ui/controls/shadow_caster.h"
#include "ui/theme/finger_size.h"
#include "ui/theme/theme.h"

namespace corvel {

namespace {

constexpr QSize kPictureTile(124, 112);
constexpr QSize kTextTile(140, 56);
constexpr int kSpacing = 6;

}  // namespace

int CategoryTileButton::compactHeight(const QWidget* context) {
    const Theme& theme = Theme::of(context);
    // In touch mode never under a fingertip, at any zoom.
    return std::max(FingerSize::px(theme, 36), ErrorBanner::linesHeight(theme.fontAt(15, 600), 1) + theme.px(8));
}

// Pictures need the even shape, so asking for them with another shape gives a text tile. The size
// is fixed here once, because TileFlow places tiles by their actual size.
CategoryTileButton::CategoryTileButton(CategoryTile tile, bool pictures, QWidget* parent, Shape shape)
    : QAbstractButton(parent),
      m_tile(std::move(tile)),
      m_pictures(pictures && shape == Shape::even),
      m_shape(m_pictures ? Shape::even : shape) {
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    // Checked while it is the chosen one (or "all" with nothing chosen), for what reads the screen; a tap chooses,
    // it never unchecks.
    setCheckable(true);
    setChecked(m_tile.selected);
    // Data that cannot be decoded leaves the pixmap null, and paintEvent() then draws an icon in
    // its place.
    if (m_tile.image) {
        m_picture.loadFromData(*m_tile.image);
    }
    const QString label = m_tile.kind == CategoryTile::Kind::all
                              ? TrContext::tr(parent, QStringLiteral("pos.all_categories"))
                              : m_tile.label;
    setText(label);
    setObjectName(m_tile.kind == CategoryTile::Kind::all ? QStringLiteral("categoryAll")
                  : m_tile.kind == CategoryTile::Kind::up
                      ? QStringLiteral("categoryUp")
                      : QStringLiteral("category_%1").arg(m_tile.target.value_or(0)));
    setAccessibleName(label);
    setToolTip(label);
    const Theme& theme = Theme::of(parent);
    const QSize size = m_pictures ? kPictureTile : kTextTile;
    if (m_shape != Shape::even) {
        // As wide as its one line of label, within bounds (a longer one takes two lines, but in a compact tile).
        const int pad = theme.px(8);
        // The room for the arrow must match what paintEvent() takes from the text rectangle, the
        // icon and half the padding, or the label of a way up would be cut although its tile was
        // measured for it.
        const int arrow = m_tile.kind == CategoryTile::Kind::up ? theme.px(22) + pad / 2 : 0;
        const int wide = QFontMetrics(theme.fontAt(15, 600)).horizontalAdvance(label) + 2 * pad + arrow + theme.px(4);
        // At a scale of 1 the width runs from 96 to 140 * 13 / 7 = 260. A label 100 wide gives 100
        // + 16 + 4 = 120, and 146 on a way up with its arrow.
        setFixedSize(std::clamp(wide, theme.px(96), theme.px(size.width() * 13 / 7)),
                     m_shape == Shape::compact ? compactHeight(parent) : theme.px(size.height()));
    } else {
        setFixedSize(theme.px(size.width()), theme.px(size.height()));
    }
    if (m_tile.selected) {
        ShadowCaster::attach(
            this, [](const Theme&) { return 3; }, [](const Theme& t) { return static_cast<double>(t.px(12)); });
    }
}

// The fixed size is the hint, so it follows when fitRow() narrows a way up.
QSize CategoryTileButton::sizeHint() const {
    return size();
}

void CategoryTileButton::paintEvent(QPaintEvent*) {
    const Theme& theme = Theme::of(this);
    const ColorScheme& c = theme.scheme;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double border = theme.px(2);
    // The pen is centred on the outline, so the box is drawn in by half the border; otherwise the
    // outer half would fall outside the widget and be clipped.
    const QRectF box = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
    const QColor background = m_tile.selected ? c.primary
                              : m_tile.color
                                  ? QColor(m_tile.color->red(), m_tile.color->green(), m_tile.color->blue(), 56)
                                  : c.surfaceContainerHigh;
    const QColor edge = m_tile.selected ? c.primary : m_tile.color.value_or(c.outline);
    // Behind the tinted fill, the page's surface keeps the tint readable in both brightness modes.
    QPainterPath shape;
    shape.addRoundedRect(box, theme.px(12), theme.px(12));
    p.fillPath(shape, c.surface);
    p.fillPath(shape, background);
    if (isDown()) {
        p.fillPath(shape, QColor(0, 0, 0, 30));
    }
    p.setPen(QPen(edge, border));
    p.drawPath(shape);

    const QColor textColor = m_tile.selected ? c.onPrimary : c.onSurface;
    QFont font = theme.fontAt(15, 600);
    p.setFont(font);
    p.setPen(textColor);
    const int pad = theme.px(8);
    QRect textRect = rect().adjusted(pad, pad / 2, -pad, -pad / 2);
    if (m_pictures) {
        // Two lines are kept for the label even when it needs one, so pictures of the same row
        // have the same area and line up.
        const int labelHeight = QFontMetrics(font).lineSpacing() * 2;
        const QRect pictureRect(pad, pad, width() - 2 * pad, height() - 2 * pad - labelHeight);
        textRect = QRect(pad, pictureRect.bottom(), width() - 2 * pad, labelHeight + pad / 2);
        if (!m_picture.isNull()) {
            // Scaled to device pixels and drawn at the logical size, so the picture stays sharp on
            // a dense screen: at a ratio of 2, an area 100 wide gets 200 pixels, drawn 100 wide.
            const QPixmap scaled = m_picture.scaled(pictureRect.size() * devicePixelRatioF(), Qt::KeepAspectRatio,
                                                    Qt::SmoothTransformation);
            QSizeF shown = QSizeF(scaled.size()) / devicePixelRatioF();
            const QRectF target(pictureRect.center().x() - shown.width() / 2,
                                pictureRect.center().y() - shown.height() / 2, shown.width(), shown.height());
            QPainterPath clip;
            clip.addRoundedRect(target, theme.px(6), theme.px(6));
            p.save();
            p.setClipPath(clip);
            p.drawPixmap(target, scaled, QRectF(scaled.rect()));
            p.restore();
        } else {
            const QColor iconColor = m_tile.selected ? c.onPrimary : m_tile.color.value_or(c.outline);
            const int icon = theme.px(40);
            IconSet::paint(
                p, m_tile.kind == CategoryTile::Kind::all ? Icon::Grid : Icon::Tag,
                QRectF(pictureRect.center().x() - icon / 2.0, pictureRect.center().y() - icon / 2.0, icon, icon),
                iconColor);
        }
    }
    if (m_tile.kind == CategoryTile::Kind::up) {
        const int icon = theme.px(22);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // The arrow stands at the start edge, left or right by layout direction, and the text
        // rectangle gives up the same side. The arrow points up, so it needs no mirroring.
        const QRectF arrow(rtl ? width() - pad - icon : pad, height() / 2.0 - icon / 2.0, icon, icon);
        IconSet::paint(p, Icon::ArrowUp, arrow, textColor);
        textRect = rtl ? textRect.adjusted(0, 0, -icon - pad / 2, 0) : textRect.adjusted(icon + pad / 2, 0, 0, 0);
    }
    p.setPen(textColor);
    // Two lines at most, the second cut with an ellipsis; one in a compact tile.
    const QFontMetrics metrics(font);
    QString first = text();
    QString second;
    if (m_shape == Shape::compact) {
        // The vertical padding is dropped here: the tile is about one line high, and the centred
        // text may use all of it.
        textRect = QRect(textRect.left(), 0, textRect.width(), height());
        first = metrics.elidedText(first, Qt::ElideRight, textRect.width());
    } else if (metrics.horizontalAdvance(first) > textRect.width()) {
        const QStringList words = text().split(QLatin1Char(' '));
        first.clear();
        int i = 0;
        for (; i < words.size(); ++i) {
            const QString next = first.isEmpty() ? words[i] : first + QLatin1Char(' ') + words[i];
            // The first word is taken even when it is too wide by itself, so the first line is not
            // left empty; it is then cut with an ellipsis below. Otherwise words go to the first
            // line while they fit, and the rest make up the second: if "Hot drinks" fits but "Hot
            // drinks and" does not, "and" starts the second line.
            if (!first.isEmpty() && metrics.horizontalAdvance(next) > textRect.width()) {
                break;
            }
            first = next;
        }
        second = words.mid(i).join(QLatin1Char(' '));
        first = metrics.elidedText(first, Qt::ElideRight, textRect.width());
        second = metrics.elidedText(second, Qt::ElideRight, textRect.width());
    }
    // Each line isolated: a name that mixes scripts ("Boissons - مشروبات") keeps its own order in either interface.
    const QString shown =
        second.isEmpty() ? Fmt::isolated(first) : Fmt::isolated(first) + QLatin1Char('\n') + Fmt::isolated(second);
    PaintedText::draw(p, textRect, Qt::AlignCenter, shown, PaintedText::Elision::byDesign);
}

TileFlow::TileFlow(int spacing, QWidget* parent) : QWidget(parent), m_spacing(spacing) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Lets a layout or scroll area ask for the height at a given width, which depends on how the
    // tiles wrap.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// The flow becomes the tile's parent and so deletes it; m_tiles only keeps the order. The tile
// gets its position at the next resize event, not here.
void TileFlow::addTile(QWidget* tile) {
    tile->setParent(this);
    m_tiles.push_back(tile);
    updateGeometry();
}

int TileFlow::heightForWidth(int width) const {
    return place(width, false);
}

QSize TileFlow::sizeHint() const {
    // Before the flow has a width, 600 stands in so that the hint still has a plausible height.
    return QSize(width() > 0 ? width() : 600, heightForWidth(width() > 0 ? width() : 600));
}

void TileFlow::resizeEvent(QResizeEvent* event) {
    place(event->size().width(), true);
}

// Measuring and moving share this one pass, so the height reported by heightForWidth() agrees with
// where resizeEvent() puts the tiles. With a width of 300, a spacing of 6 and three tiles of 140
// by 56, two fit (146 + 140 = 286), the third would end at 432 and wraps to y = 62, and the height
// is 118. Without tiles it is 0.
int TileFlow::place(int width, bool move) const {
    int x = 0;
    int y = 0;
    int lineHeight = 0;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    for (QWidget* tile : m_tiles) {
        const QSize size = tile->size();
        // A tile wider than the whole row stays on the line it starts, as wrapping it would only
        // leave an empty line above.
        if (x > 0 && x + size.width() > width) {
            x = 0;
            y += lineHeight + m_spacing;
            lineHeight = 0;
        }
        if (move) {
            // Wrapping is worked out from the start edge in both directions; only the final
            // position is mirrored. At a width of 300, a tile of 140 at x = 0 lands at 160.
            tile->move(rtl ? width - x - size.width() : x, y);
        }
        x += size.width() + m_spacing;
        lineHeight = std::max(lineHeight, size.height());
    }
    return y + lineHeight;
}

CategoryBar::CategoryBar(QWidget* parent) : QWidget(parent), m_layout(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("categoryBar"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(Theme::of(this).px(kSpacing));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    // The bar stays hidden until show() gets a visible view.
    QWidget::hide();
}

void CategoryBar::show(const CategoryBarView& view) {
    // Deleting a scroll area deletes its flow and tiles and takes it out of the layout. The
    // pointers must be cleared right after, since allRows() and fitRows() take any that is not
    // null for a live row.
    for (QScrollArea* row : allRows()) {
        delete row;
    }
    m_rows[0] = m_rows[1] = m_single = m_strip = nullptr;
    m_view = view;
    setVisible(view.visible);
    if (!view.visible) {
        // With no rows left, fitRows() does nothing, so a setRoom() in this state only stores the
        // height for the next visible view.
        return;
    }
    m_rows[0] = makeRow(view.first, view.pictures);
    // Without a second row the first one already serves as the single row, so m_single stays null
    // and fitRows() falls back to m_rows[0].
    if (!view.second.empty()) {
        m_rows[1] = makeRow(view.second, view.pictures);
        // Picture tiles keep one width: their pictures line up.
        m_single = makeRow(view.single, view.pictures,
                           view.pictures ? CategoryTileButton::Shape::even : CategoryTileButton::Shape::fitted);
    }
    if (view.chosen) {
        m_strip = makeRow(view.single, false, CategoryTileButton::Shape::compact);
    }
    fitRows();
}

std::vector<QScrollArea*> CategoryBar::allRows() const {
    std::vector<QScrollArea*> rows;
    // The order matters: shownTiles() returns its tiles in it, the first row before the second.
    for (QScrollArea* row : {m_rows[0], m_rows[1], m_single, m_strip}) {
        if (row != nullptr) {
            rows.push_back(row);
        }
    }
    return rows;
}

std::vector<CategoryTileButton*> CategoryBar::shownTiles() const {
    std::vector<CategoryTileButton*> result;
    for (QScrollArea* row : allRows()) {
        // isHidden() looks at the row's own state, so the result is the same while the bar's
        // window is not on screen.
        if (row->isHidden()) {
            continue;
        }
        for (QObject* child : row->widget()->children()) {
            if (auto* tile = qobject_cast<CategoryTileButton*>(child)) {
                result.push_back(tile);
            }
        }
    }
    return result;
}

std::vector<CategoryTileButton*> CategoryBar::tiles(int row) const {
    std::vector<CategoryTileButton*> result;
    // A row number other than 0 or 1, or a row that was not built, gives an empty list. Rows
    // hidden for lack of room still count.
    if (row < 0 || row > 1 || m_rows[row] == nullptr) {
        return result;
    }
    for (QObject* child : m_rows[row]->widget()->children()) {
        if (auto* tile = qobject_cast<CategoryTileButton*>(child)) {
            result.push_back(tile);
        }
    }
    return result;
}

QScrollArea* CategoryBar::makeRow(const std::vector<CategoryTile>& tiles, bool pictures,
                                  CategoryTileButton::Shape shape) {
    const bool compact = shape == CategoryTileButton::Shape::compact;
    const Theme& theme = Theme::of(this);
    auto* area = new QScrollArea(this);
    area->setObjectName(QStringLiteral("categoryRow"));
    area->setFrameShape(QFrame::NoFrame);
    area->setFocusPolicy(Qt::NoFocus);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Kept on even when nothing scrolls, so fitRow() can subtract its width without first knowing
    // whether the row overflows, and the tiles do not wrap anew when it would appear.
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    area->viewport()->setAutoFillBackground(false);
    auto* flow = new TileFlow(theme.px(kSpacing), area);
    flow->setAutoFillBackground(false);
    for (const CategoryTile& tile : tiles) {
        auto* button = new CategoryTileButton(tile, pictures, flow, shape);
        // Copied for the lambda, which outlives the loop and the view it was built from. It is
        // empty for "all", which clears the choice.
        const std::optional<int64_t> target = tile.target;
        connect(button, &QAbstractButton::clicked, this, [this, target] { emit categoryChosen(target); });
        flow->addTile(button);
    }
    area->setWidget(flow);
    if (compact) {
        // fitRow() reads this property to tell the strip from the other rows. Compact and normal
        // heights are kept apart because both kinds of row exist at once.
        area->setProperty("compact", true);
        m_compactHeight = CategoryTileButton::compactHeight(this);
    } else {
        m_tileHeight = theme.px(pictures ? kPictureTile.height() : kTextTile.height());
    }
    // Hidden until fitRows() picks it; it compares this state with the wanted one and shows the
    // row only if they differ.
    area->hide();
    m_layout->addWidget(area);
    return area;
}

bool CategoryBar::picturesFit(int room) const {
    const Theme& theme = Theme::of(this);
    const int rows = m_rows[1] != nullptr ? 2 : 1;
    // The 2 pixels a line are the same allowance fitRows() and fitRow() use. At a scale of 1, two
    // rows need 2 * 114 + 6 = 234 and one row 114. The rows counted are those of the last view
    // shown.
    return rows * (theme.px(kPictureTile.height()) + 2) + (rows - 1) * theme.px(kSpacing) <= room;
}

void CategoryBar::setRoom(int height) {
    if (height == m_room) {
        return;
    }
    m_room = height;
    fitRows();
}

void CategoryBar::fitRows() {
    if (m_rows[0] == nullptr) {
        return;
    }
    // Too short for a line of each row, the bar keeps one row that leads out of the chosen category first; too
    // short for a line of tiles (a large zoom in a short window), that row in compact tiles, which it keeps even
    // past its room: the grid gives up that height rather than the cashier the way back. With nothing chosen it
    // folds away instead: the search finds any product.
    m_form = m_view.formFor(m_room, m_tileHeight + 2, Theme::of(this).px(kSpacing));
    QScrollArea* shown[2] = {nullptr, nullptr};
    switch (m_form) {
        case CategoryBarForm::twoRows:
            shown[0] = m_rows[0];
            shown[1] = m_rows[1];
            break;
        case CategoryBarForm::oneRow:
            // Without a separate single row, the first row is the whole content.
            shown[0] = m_single != nullptr ? m_single : m_rows[0];
            break;
        case CategoryBarForm::strip:
            shown[0] = m_strip;
            break;
        case CategoryBarForm::folded:
            break;
    }
    for (QScrollArea* row : allRows()) {
        const bool show = row == shown[0] || row == shown[1];
        if (show) {
            // The height is set before the row is shown, so it does not appear at an outdated one.
            fitRow(row);
        }
        if (show != row->isVisibleTo(this)) {
            // A scrolled row comes back at its first line, where the way out of the chosen category lies.
            row->verticalScrollBar()->setValue(0);
            row->setVisible(show);
        }
    }
}

int CategoryBar::linesPerRow() const {
    if (m_form == CategoryBarForm::strip) {
        return 1;
    }
    if (m_room <= 0 || m_tileHeight <= 0) {
        return 2;
    }
    const int rows = m_form == CategoryBarForm::twoRows ? 2 : 1;
    const int spacing = Theme::of(this).px(kSpacing);
    // The height left for each row once the gap between two rows is taken off.
    const int perRow = (m_room - (rows - 1) * spacing) / rows;
    // n lines take n tiles and n - 1 gaps, so adding one gap makes the division exact. With two
    // rows, tiles of 56 and gaps of 6, a room of 250 leaves 122 each and (122 + 6) / 62 gives 2
    // lines; a room of 200 leaves 97 and gives 1.
    return std::clamp((perRow + spacing) / (m_tileHeight + spacing), 1, 2);
}

void CategoryBar::fitRow(QScrollArea* area) {
    auto* flow = static_cast<TileFlow*>(area->widget());
    // At least 1, so that a bar not laid out yet does not ask the flow for a height at a negative
    // width.
    const int available = std::max(1, width() - area->verticalScrollBar()->sizeHint().width());
    const bool compact = area->property("compact").toBool();
    const int lines = compact ? 1 : linesPerRow();
    const int tile = compact ? m_compactHeight : m_tileHeight;
    const int spacing = Theme::of(this).px(kSpacing);
    if (compact) {
        // The ways out of the chosen category, "all" and the way up, share the one line of the strip: where the bar
        // is too narrow for both, the way up gives up the end of its name (whole in its tooltip) rather than go to a
        // line out of view.
        CategoryTileButton* all = nullptr;
        CategoryTileButton* up = nullptr;
        for (QObject* child : flow->children()) {
            if (auto* button = qobject_cast<CategoryTileButton*>(child)) {
                if (button->tile().kind == CategoryTile::Kind::all) {
                    all = button;
                } else if (button->tile().kind == CategoryTile::Kind::up) {
                    up = button;
                }
            }
        }
        if (all != nullptr && up != nullptr) {
            // The first width is remembered, so a bar that grows again can give the tile its full
            // name back; measuring the current width would make each narrowing permanent.
            if (!up->property("naturalWidth").isValid()) {
                up->setProperty("naturalWidth", up->width());
            }
            const int natural = up->property("naturalWidth").toInt();
            const int wide =
                std::clamp(available - all->width() - spacing, std::min(natural, Theme::of(this).px(96)), natural);
            up->setProperty("elidesByDesign", wide < natural);
            if (wide != up->width()) {
                up->setFixedWidth(wide);
                // Changing a tile's width does not resize the flow, so it would not place its
                // tiles again; a resize event with the unchanged size makes it do so.
                QResizeEvent again(flow->size(), flow->size());
                QCoreApplication::sendEvent(flow, &again);
            }
        }
    }
    // The row is as tall as its lines of tiles, two at most (one when the screen is short); the rest scrolls.
    // Whole lines only: a sliver of the next line would be a cut tile; the row's scroll bar tells there is more.
    const int most = lines * tile + (lines - 1) * spacing + 2;
    // A row whose tiles need fewer lines than allowed is only as tall as they are: at a scale of
    // 1, two lines of text tiles may take 120, but a single line gets 58.
    area->setFixedHeight(std::min(most, flow->heightForWidth(available) + 2));
}

void CategoryBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A new width can change how tiles wrap and thus the rows' heights, but not the form, which
    // depends on the room. Hidden rows are fitted when fitRows() shows them.
    for (QScrollArea* row : allRows()) {
        if (!row->isHidden()) {
            fitRow(row);
        }
    }
}

}  // namespace corvel
