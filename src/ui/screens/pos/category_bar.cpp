#include "ui/screens/pos/category_bar.h"

#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

#include "core/fmt.h"
#include "l10n/tr_context.h"
#include "ui/controls/icon_set.h"
#include "ui/controls/painted_text.h"
#include "ui/controls/shadow_caster.h"
#include "ui/theme/theme.h"

namespace corvel {

namespace {

constexpr QSize kPictureTile(124, 112);
constexpr QSize kTextTile(140, 56);
constexpr int kSpacing = 6;

}  // namespace

CategoryTileButton::CategoryTileButton(CategoryTile tile, bool pictures, QWidget* parent)
    : QAbstractButton(parent), m_tile(std::move(tile)), m_pictures(pictures) {
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    if (m_tile.image) {
        m_picture.loadFromData(*m_tile.image);
    }
    const QString label = m_tile.kind == CategoryTile::Kind::all
                              ? TrContext::tr(parent, QStringLiteral("pos.all_categories"))
                              : m_tile.label;
    setText(label);
    setAccessibleName(label);
    setToolTip(label);
    const Theme& theme = Theme::of(parent);
    const QSize size = m_pictures ? kPictureTile : kTextTile;
    setFixedSize(theme.px(size.width()), theme.px(size.height()));
    if (m_tile.selected) {
        ShadowCaster::attach(
            this, [](const Theme&) { return 3; }, [](const Theme& t) { return static_cast<double>(t.px(12)); });
    }
}

QSize CategoryTileButton::sizeHint() const {
    return size();
}

void CategoryTileButton::paintEvent(QPaintEvent*) {
    const Theme& theme = Theme::of(this);
    const ColorScheme& c = theme.scheme;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double border = theme.px(2);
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
        const int labelHeight = QFontMetrics(font).lineSpacing() * 2;
        const QRect pictureRect(pad, pad, width() - 2 * pad, height() - 2 * pad - labelHeight);
        textRect = QRect(pad, pictureRect.bottom(), width() - 2 * pad, labelHeight + pad / 2);
        if (!m_picture.isNull()) {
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
        const QRectF arrow(rtl ? width() - pad - icon : pad, height() / 2.0 - icon / 2.0, icon, icon);
        IconSet::paint(p, Icon::ArrowUp, arrow, textColor);
        textRect = rtl ? textRect.adjusted(0, 0, -icon - pad / 2, 0) : textRect.adjusted(icon + pad / 2, 0, 0, 0);
    }
    p.setPen(textColor);
    // Two lines at most, the second cut with an ellipsis.
    const QFontMetrics metrics(font);
    QString first = text();
    QString second;
    if (metrics.horizontalAdvance(first) > textRect.width()) {
        const QStringList words = text().split(QLatin1Char(' '));
        first.clear();
        int i = 0;
        for (; i < words.size(); ++i) {
            const QString next = first.isEmpty() ? words[i] : first + QLatin1Char(' ') + words[i];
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
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void TileFlow::addTile(QWidget* tile) {
    tile->setParent(this);
    m_tiles.push_back(tile);
    updateGeometry();
}

int TileFlow::heightForWidth(int width) const {
    return place(width, false);
}

QSize TileFlow::sizeHint() const {
    return QSize(width() > 0 ? width() : 600, heightForWidth(width() > 0 ? width() : 600));
}

void TileFlow::resizeEvent(QResizeEvent* event) {
    place(event->size().width(), true);
}

int TileFlow::place(int width, bool move) const {
    int x = 0;
    int y = 0;
    int lineHeight = 0;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    for (QWidget* tile : m_tiles) {
        const QSize size = tile->size();
        if (x > 0 && x + size.width() > width) {
            x = 0;
            y += lineHeight + m_spacing;
            lineHeight = 0;
        }
        if (move) {
            tile->move(rtl ? width - x - size.width() : x, y);
        }
        x += size.width() + m_spacing;
        lineHeight = std::max(lineHeight, size.height());
    }
    return y + lineHeight;
}

CategoryBar::CategoryBar(QWidget* parent) : QWidget(parent), m_layout(new QVBoxLayout(this)) {
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(Theme::of(this).px(kSpacing));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    QWidget::hide();
}

void CategoryBar::show(const CategoryBarView& view) {
    for (QScrollArea*& row : m_rows) {
        delete row;
        row = nullptr;
    }
    setVisible(view.visible);
    if (!view.visible) {
        return;
    }
    m_rows[0] = makeRow(view.first, view.pictures);
    if (!view.second.empty()) {
        m_rows[1] = makeRow(view.second, view.pictures);
    }
    fitRows();
}

std::vector<CategoryTileButton*> CategoryBar::tiles(int row) const {
    std::vector<CategoryTileButton*> result;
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

QScrollArea* CategoryBar::makeRow(const std::vector<CategoryTile>& tiles, bool pictures) {
    const Theme& theme = Theme::of(this);
    auto* area = new QScrollArea(this);
    area->setFrameShape(QFrame::NoFrame);
    area->setFocusPolicy(Qt::NoFocus);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    area->viewport()->setAutoFillBackground(false);
    auto* flow = new TileFlow(theme.px(kSpacing), area);
    flow->setAutoFillBackground(false);
    for (const CategoryTile& tile : tiles) {
        auto* button = new CategoryTileButton(tile, pictures, flow);
        const std::optional<int64_t> target = tile.target;
        connect(button, &QAbstractButton::clicked, this, [this, target] { emit categoryChosen(target); });
        flow->addTile(button);
    }
    area->setWidget(flow);
    m_tileHeight = theme.px(pictures ? kPictureTile.height() : kTextTile.height());
    m_layout->addWidget(area);
    fitRow(area);
    return area;
}

bool CategoryBar::picturesFit(int room) const {
    const Theme& theme = Theme::of(this);
    const int rows = m_rows[1] != nullptr ? 2 : 1;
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
    // Too short for a line of each row, the bar keeps the chosen category's own row: its first tile leads back up.
    // Too short for even one line (a large zoom in a short window), it folds away: the search finds any product.
    const int line = m_tileHeight + 2;
    const bool folded = m_room > 0 && line > m_room;
    if (m_rows[0] != nullptr) {
        m_rows[0]->setVisible(
            !folded && (m_rows[1] == nullptr || m_room <= 0 || 2 * line + Theme::of(this).px(kSpacing) <= m_room));
    }
    if (m_rows[1] != nullptr) {
        m_rows[1]->setVisible(!folded);
    }
    for (QScrollArea* row : m_rows) {
        if (row) {
            fitRow(row);
        }
    }
}

int CategoryBar::linesPerRow() const {
    if (m_room <= 0 || m_tileHeight <= 0) {
        return 2;
    }
    const int rows = m_rows[1] != nullptr && !m_rows[0]->isHidden() ? 2 : 1;
    const int spacing = Theme::of(this).px(kSpacing);
    const int perRow = (m_room - (rows - 1) * spacing) / rows;
    return std::clamp((perRow + spacing) / (m_tileHeight + spacing), 1, 2);
}

void CategoryBar::fitRow(QScrollArea* area) {
    auto* flow = static_cast<TileFlow*>(area->widget());
    const int available = std::max(1, width() - area->verticalScrollBar()->sizeHint().width());
    const int lines = linesPerRow();
    const int spacing = Theme::of(this).px(kSpacing);
    // The row is as tall as its lines of tiles, two at most (one when the screen is short); the rest scrolls.
    // Whole lines only: a sliver of the next line would be a cut tile; the row's scroll bar tells there is more.
    const int most = lines * m_tileHeight + (lines - 1) * spacing + 2;
    area->setFixedHeight(std::min(most, flow->heightForWidth(available) + 2));
}

void CategoryBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    for (QScrollArea* row : m_rows) {
        if (row) {
            fitRow(row);
        }
    }
}

}  // namespace corvel
