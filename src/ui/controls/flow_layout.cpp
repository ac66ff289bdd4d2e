/*
 * Wraps items into lines with a single walk, arrange(), which serves both to measure a height for
 * a width and to place the items. Sharing the walk keeps the measured height and the real
 * placement in agreement. The layout owns its items until takeAt hands one over, and the
 * destructor deletes those that remain.
 */
#include "ui/controls/flow_layout.h"

#include <QStyle>
#include <QWidget>
#include <algorithm>
#include <utility>

namespace corvel {

FlowLayout::FlowLayout(QWidget* parent, int spacing) : QLayout(parent), m_gap(spacing) {
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout() {
    while (QLayoutItem* item = takeAt(0)) {
        delete item;
    }
}

void FlowLayout::addItem(QLayoutItem* item) {
    m_items.append(item);
}

QLayoutItem* FlowLayout::takeAt(int index) {
    // An index out of range gives null, which is what ends loops such as the destructor's.
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

QSize FlowLayout::sizeHint() const {
    // All on one line.
    QSize size;
    for (const QLayoutItem* item : m_items) {
        const QSize hint = item->sizeHint();
        size.rwidth() += hint.width() + (size.width() > 0 ? m_gap : 0);
        size.rheight() = std::max(size.height(), hint.height());
    }
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

QSize FlowLayout::minimumSize() const {
    // One item to a line: the widest item.
    QSize size;
    for (const QLayoutItem* item : m_items) {
        size = size.expandedTo(item->minimumSize());
    }
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowLayout::arrange(const QRect& rect, bool place) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    const Qt::LayoutDirection direction =
        parentWidget() != nullptr ? parentWidget()->layoutDirection() : Qt::LeftToRight;
    int x = area.x();
    int y = area.y();
    int lineHeight = 0;
    // The items of the line being filled; placed once the line's height is known, each centred in it (a filled
    // key beside a slimmer outlined one).
    QList<std::pair<QLayoutItem*, QRect>> line;
    const auto placeLine = [&] {
        for (auto& [item, at] : line) {
            at.moveTop(y + (lineHeight - at.height()) / 2);
            // Positions are computed from the left and mirrored here: in an area 200 wide starting
            // at 0, an item 50 wide at 0 goes to 150 when the direction is right to left.
            item->setGeometry(QStyle::visualRect(direction, area, at));
        }
        line.clear();
    };
    for (QLayoutItem* item : m_items) {
        // An empty item, such as a hidden widget, takes neither width nor gap.
        if (item->isEmpty()) {
            continue;
        }
        QSize size = item->sizeHint();
        size.setWidth(std::min(size.width(), std::max(1, area.width())));
        // The first item of a line never wraps, or it would leave an empty line above. In a width
        // of 100 with a gap of 8, after an item of 60 the next starts at 68: 30 fits, 35 does not.
        if (x > area.x() && x + size.width() > area.x() + area.width()) {
            if (place) {
                // Must run before y and lineHeight change, since it reads both.
                placeLine();
            }
            x = area.x();
            y += lineHeight + m_gap;
            lineHeight = 0;
        }
        if (place) {
            line.append({item, QRect(QPoint(x, y), size)});
        }
        x += size.width() + m_gap;
        lineHeight = std::max(lineHeight, size.height());
    }
    // No further item wraps the last line, so it is placed here.
    if (place) {
        placeLine();
    }
    const QMargins margins = contentsMargins();
    // y started below the top margin, so that margin is already counted. Without margins, lines of
    // 30 and 40 with a gap of 8 give 78.
    return y + lineHeight - rect.y() + margins.bottom();
}

}  // namespace corvel
