#include "ui/screens/pos/cart_line_delegate.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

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

QSize CartLineDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // A reward row holds its own tile, which gave the row its height.
    if (const QVariant size = index.data(Qt::SizeHintRole); index.data(rewardRole).toBool() && size.isValid()) {
        return size.toSize();
    }
    const Theme& theme = Theme::of(option.widget);
    const bool selected = index.data(selectedRole).toBool();
    const QString title = index.data(titleRole).toString();
    const QFont font = theme.fontAt((m_touch ? 17 : 16) + (selected ? 1 : 0), selected ? 900 : 700);
    const QFontMetrics metrics(font);
    const int rowWidth = option.widget ? option.widget->width() : theme.px(420);
    const int textWidth = rowWidth - theme.px(150);
    const bool twoLines = metrics.horizontalAdvance(title) > textWidth;
    const int detail = QFontMetrics(theme.fontAt(13)).height();
    const int padding = theme.px(m_touch ? 12 : 7) * 2 + (selected ? theme.px(6) : 0);
    const int cost = index.data(costRole).toBool() ? theme.px(30) : 0;
    return QSize(theme.px(400), metrics.height() * (twoLines ? 2 : 1) + detail + padding + cost);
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
    const int pad = theme.px(m_touch ? 12 : 7);
    QRect content = rect.adjusted(pad, pad, -pad, -pad);
    if (selected) {
        // The marker before the name.
        const int size = theme.px(12);
        const int y = content.top() + theme.px(4);
        QPainterPath arrow;
        if (rtl) {
            arrow.moveTo(content.right(), y);
            arrow.lineTo(content.right() - size, y + size / 2.0);
            arrow.lineTo(content.right(), y + size);
            content.setRight(content.right() - size - theme.px(6));
        } else {
            arrow.moveTo(content.left(), y);
            arrow.lineTo(content.left() + size, y + size / 2.0);
            arrow.lineTo(content.left(), y + size);
            content.setLeft(content.left() + size + theme.px(6));
        }
        painter->setPen(Qt::NoPen);
        painter->setBrush(c.primary);
        painter->drawPath(arrow);
    }
    const QFont amountFont = theme.fontAt((m_touch ? 18 : 17) + (selected ? 2 : 0), 900);
    const QString amount = index.data(amountRole).toString();
    const int amountWidth = QFontMetrics(amountFont).horizontalAdvance(amount) + theme.px(4);
    QRect amountRect = content;
    QRect textRect = content;
    if (rtl) {
        amountRect.setRight(content.left() + amountWidth);
        textRect.setLeft(amountRect.right() + theme.px(10));
    } else {
        amountRect.setLeft(content.right() - amountWidth);
        textRect.setRight(amountRect.left() - theme.px(10));
    }
    painter->setFont(amountFont);
    painter->setPen(selected ? c.primary : c.onSurface);
    // Amounts read left to right in every language, as everywhere else on the screen.
    painter->setLayoutDirection(Qt::LeftToRight);
    PaintedText::draw(*painter, amountRect,
                      Qt::AlignVCenter | (rtl ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignAbsolute, amount);
    painter->setLayoutDirection(direction);

    const QFont titleFont = theme.fontAt((m_touch ? 17 : 16) + (selected ? 1 : 0), selected ? 900 : 700);
    const QColor titleColor = isReturn ? kRed : selected ? c.onPrimaryContainer : c.onSurface;
    painter->setPen(titleColor);
    const QString title = index.data(titleRole).toString();
    drawTwoLines(painter, textRect, title, titleFont, direction);
    const QFontMetrics titleMetrics(titleFont);
    const bool twoLines = titleMetrics.horizontalAdvance(title) > textRect.width();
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
