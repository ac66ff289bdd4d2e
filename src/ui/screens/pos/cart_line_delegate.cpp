#include "ui/screens/pos/cart_line_delegate.h"

#include <QAbstractScrollArea>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

#include "core/fmt.h"
#include "ui/controls/elevation_shadow.h"
#include "ui/controls/painted_text.h"
#include "ui/theme/theme.h"

namespace corvel {

namespace {

const QColor kRed = QColor::fromRgba(0xFFDC2626u);

// At most two lines of text, the second cut with an ellipsis.
void drawTwoLines(QPainter* painter, const QRect& rect, const QString& text, const QFont& font,
                  Qt::LayoutDirection direction) {
    const QFontMetrics metrics(font);
    painter->setFont(font);
    // A product's code and name, or a reward's description ("5 % sur la commande"), each in its own isolate so
    // that the line's direction, the interface's, does not reorder them.
    const QString first = Fmt::displayName(text);
    const int width = rect.width();
    int cut = first.size();
    if (metrics.horizontalAdvance(first) > width) {
        cut = 0;
        for (int i = 1; i <= first.size(); ++i) {
            if (metrics.horizontalAdvance(first.left(i)) > width) {
                break;
            }
            cut = i;
        }
        const int space = first.left(cut).lastIndexOf(QLatin1Char(' '));
        if (space > 0) {
            cut = space + 1;
        }
    }
    const int flags = Qt::AlignVCenter | (direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
    const QRect line1(rect.left(), rect.top(), width, metrics.height());
    PaintedText::draw(*painter, line1, flags | Qt::AlignAbsolute, first.left(cut).trimmed());
    if (cut < first.size()) {
        const QRect line2(rect.left(), rect.top() + metrics.height(), width, metrics.height());
        PaintedText::draw(*painter, line2, flags | Qt::AlignAbsolute,
                          metrics.elidedText(first.mid(cut).trimmed(), Qt::ElideRight, width),
                          PaintedText::Elision::byDesign);
    }
}

}  // namespace

int CartLineDelegate::rowHeight(const Theme& theme, bool touch) {
    // A list tile of a title and a detail line: compact outside touch mode, comfortable for a finger in it.
    return theme.px(touch ? 68 : 64);
}

QFont CartLineDelegate::titleFont(const Theme& theme, bool selected) const {
    return theme.fontAt((m_touch ? 17 : 16) + (selected ? 1 : 0), selected ? 900 : 700);
}

QFont CartLineDelegate::amountFont(const Theme& theme, bool selected) const {
    return theme.fontAt((m_touch ? 18 : 17) + (selected ? 2 : 0), 900);
}

int CartLineDelegate::padding(const Theme& theme) const {
    return theme.px(m_touch ? 12 : 7);
}

CartLineDelegate::Columns CartLineDelegate::columns(const Theme& theme, const QRect& row, bool selected,
                                                    const QString& amount, bool rtl) const {
    QRect content = row;
    if (selected) {
        // The card's margin, its thick start edge and thin end edge, then the marker before the name.
        const int thin = static_cast<int>(std::ceil(1.5 * theme.scale()));
        const int thick = theme.px(7);
        const int marker = theme.px(12) + theme.px(6);
        content.adjust(theme.px(4) + (rtl ? thin : thick), 0, -theme.px(4) - (rtl ? thick : thin), 0);
        rtl ? content.setRight(content.right() - marker) : content.setLeft(content.left() + marker);
    }
    const int pad = padding(theme);
    content.adjust(pad, 0, -pad, 0);
    const int amountWidth = QFontMetrics(amountFont(theme, selected)).horizontalAdvance(amount) + theme.px(4);
    Columns out{content, content};
    if (rtl) {
        out.amount.setRight(content.left() + amountWidth);
        out.text.setLeft(out.amount.right() + theme.px(10));
    } else {
        out.amount.setLeft(content.right() - amountWidth);
        out.text.setRight(out.amount.left() - theme.px(10));
    }
    return out;
}

int CartLineDelegate::textHeight(const Theme& theme, const QModelIndex& index, int textWidth) const {
    const bool selected = index.data(selectedRole).toBool();
    const QFontMetrics title(titleFont(theme, selected));
    const bool twoLines = title.horizontalAdvance(Fmt::displayName(index.data(titleRole).toString())) > textWidth;
    const int detail = QFontMetrics(theme.fontAt(13, selected ? 600 : 400)).height();
    const int cost = index.data(costRole).toBool() ? theme.px(30) : 0;
    return title.height() * (twoLines ? 2 : 1) + detail + cost;
}

QSize CartLineDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // A reward row holds its own tile, which gave the row its height.
    if (const QVariant size = index.data(Qt::SizeHintRole); index.data(rewardRole).toBool() && size.isValid()) {
        return size.toSize();
    }
    const Theme& theme = Theme::of(option.widget);
    const auto* view = qobject_cast<const QAbstractScrollArea*>(option.widget);
    const int rowWidth = view ? view->viewport()->width() : option.widget ? option.widget->width() : theme.px(420);
    // Never wider than the list shows: a list lays its rows out as wide as the widest hint, and a row wider than a
    // narrow column (a small till at a large zoom) put its amount and a reward's remove key past the column's edge.
    return QSize(std::min(theme.px(400), rowWidth), heightAt(theme, index, rowWidth, option.direction));
}

int CartLineDelegate::heightAt(const Theme& theme, const QModelIndex& index, int rowWidth,
                               Qt::LayoutDirection direction) const {
    if (const QVariant size = index.data(Qt::SizeHintRole); index.data(rewardRole).toBool() && size.isValid()) {
        return size.toSize().height();
    }
    const bool selected = index.data(selectedRole).toBool();
    const Columns columns = this->columns(theme, QRect(0, 0, rowWidth, 1), selected, index.data(amountRole).toString(),
                                          direction == Qt::RightToLeft);
    // A name on two lines or the cost chip make the row taller than a tile; the selected card keeps room for its
    // margin and edges.
    const int vertical = theme.px(m_touch ? 8 : 4) * 2 + (selected ? theme.px(6) + theme.px(3) : 0);
    const int needed = textHeight(theme, index, columns.text.width()) + vertical;
    return std::max(rowHeight(theme, m_touch), needed);
}

void CartLineDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    if (index.data(rewardRole).toBool()) {
        return;
    }
    const Theme& theme = Theme::of(option.widget);
    const ColorScheme& c = theme.scheme;
    const bool selected = index.data(selectedRole).toBool();
    const bool isReturn = index.data(returnRole).toBool();
    const Qt::LayoutDirection direction = option.direction;
    const bool rtl = direction == Qt::RightToLeft;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QRect rect = option.rect;
    if (selected) {
        rect = rect.adjusted(theme.px(4), theme.px(3), -theme.px(4), -theme.px(3));
        const double radius = theme.px(10);
        QColor shadow = c.primary;
        shadow.setAlphaF(0.25);
        // The shadow stays within the row: the next row would paint over what spills into it.
        painter->save();
        painter->setClipRect(option.rect);
        ElevationShadow::paintLayer(*painter, QRectF(rect), radius,
                                    {shadow, 2.0 * theme.scale(), 8.0 * theme.scale(), 0});
        painter->restore();
        painter->setPen(Qt::NoPen);
        painter->setBrush(c.primary);
        painter->drawRoundedRect(QRectF(rect), radius, radius);
        // 1.5 px of accent on three sides and 7 px on the start side.
        const double thin = 1.5 * theme.scale();
        const double thick = theme.px(7);
        QRectF inner = QRectF(rect).adjusted(rtl ? thin : thick, thin, rtl ? -thick : -thin, -thin);
        painter->setBrush(c.primaryContainer);
        painter->drawRoundedRect(inner, radius - thin, radius - thin);
        rect = inner.toRect();
    }
    const QString amount = index.data(amountRole).toString();
    const Columns columns = this->columns(theme, option.rect, selected, amount, rtl);
    // The name and the detail line sit in the middle of the row's height, the amount beside them.
    const int block = textHeight(theme, index, columns.text.width());
    const int top = rect.top() + std::max(0, (rect.height() - block) / 2);
    const QRect textRect(columns.text.left(), top, columns.text.width(), block);
    const QFont titleFont = this->titleFont(theme, selected);
    const QFontMetrics titleMetrics(titleFont);
    if (selected) {
        // The marker before the name, level with its first line.
        const int size = theme.px(12);
        const int y = top + (titleMetrics.height() - size) / 2;
        QPainterPath arrow;
        if (rtl) {
            const int x = columns.text.right() + theme.px(6) + size;
            arrow.moveTo(x, y);
            arrow.lineTo(x - size, y + size / 2.0);
            arrow.lineTo(x, y + size);
        } else {
            const int x = columns.text.left() - theme.px(6) - size;
            arrow.moveTo(x, y);
            arrow.lineTo(x + size, y + size / 2.0);
            arrow.lineTo(x, y + size);
        }
        painter->setPen(Qt::NoPen);
        painter->setBrush(c.primary);
        painter->drawPath(arrow);
    }
    const QRect amountRect(columns.amount.left(), top, columns.amount.width(),
                           block - (index.data(costRole).toBool() ? theme.px(30) : 0));
    painter->setFont(amountFont(theme, selected));
    painter->setPen(selected ? c.primary : c.onSurface);
    // Amounts read left to right in every language, as everywhere else on the screen.
    painter->setLayoutDirection(Qt::LeftToRight);
    PaintedText::draw(*painter, amountRect,
                      Qt::AlignVCenter | (rtl ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignAbsolute, amount);
    painter->setLayoutDirection(direction);

    const QColor titleColor = isReturn ? kRed : selected ? c.onPrimaryContainer : c.onSurface;
    painter->setPen(titleColor);
    const QString title = index.data(titleRole).toString();
    drawTwoLines(painter, textRect, title, titleFont, direction);
    const bool twoLines = titleMetrics.horizontalAdvance(Fmt::displayName(title)) > textRect.width();
    const int detailTop = textRect.top() + titleMetrics.height() * (twoLines ? 2 : 1);
    const QFont detailFont = theme.fontAt(13, selected ? 600 : 400);
    painter->setFont(detailFont);
    painter->setPen(selected ? c.onPrimaryContainer : c.onSurfaceVariant);
    const QFontMetrics detailMetrics(detailFont);
    const QRect detailRect(textRect.left(), detailTop, textRect.width(), detailMetrics.height());
    PaintedText::draw(*painter, detailRect,
                      Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute,
                      detailMetrics.elidedText(index.data(detailRole).toString(), Qt::ElideRight, detailRect.width()));
    painter->restore();
}

}  // namespace corvel
