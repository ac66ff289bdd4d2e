#include "ui/theme/base_style.h"

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTextLayout>

#include "ui/theme/theme.h"

namespace corvel {

namespace {

const Theme& themeFor(const QWidget* widget) {
    return widget != nullptr ? Theme::of(widget) : Theme::of(qApp);
}

// A field places its text by the ascent of the whole line, and the fallback font that draws Arabic letters is much
// taller than the field's own: the Arabic text is drawn that much higher, several pixels above the field's middle.
// It is moved back down so that the middle of its ink sits where the middle of Latin capitals does. The two margins
// cancel out, so the field keeps its size whatever is typed.
void centreArabic(QLineEdit* field) {
    // The placeholder is drawn apart, on the field's own metrics, and needs nothing.
    const QString text = field->text();
    const bool arabic = std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.direction() == QChar::DirAL; });
    int drop = 0;
    if (arabic) {
        const QFont font = field->font();
        QTextLayout layout(text, font, field);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        line.setLineWidth(1e6);
        layout.endLayout();
        const QFontMetricsF metrics(font, field);
        const double rise = line.ascent() - metrics.ascent();
        QPainterPath ink;
        ink.addText(0, 0, font, text);
        const double latinMiddle = -metrics.capHeight() / 2;
        drop = std::max(0, static_cast<int>(std::lround(rise + latinMiddle - ink.boundingRect().center().y())));
    }
    const QMargins margins = field->textMargins();
    if (margins.top() != drop || margins.bottom() != -drop) {
        field->setTextMargins(margins.left(), drop, margins.right(), -drop);
    }
}

}  // namespace

BaseStyle::BaseStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

int BaseStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
    if (metric == PM_IndicatorWidth || metric == PM_IndicatorHeight) {
        return themeFor(widget).px(20);
    }
    // The strips that scroll a menu too long for the window and a row of tabs hold an arrow of the zoom's size.
    if (metric == PM_MenuScrollerHeight || metric == PM_TabBarScrollButtonWidth) {
        return std::max(QProxyStyle::pixelMetric(metric, option, widget), themeFor(widget).px(24));
    }
    return QProxyStyle::pixelMetric(metric, option, widget);
}

int BaseStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                         QStyleHintReturn* returnData) const {
    // Fusion lays an open list over its field with the chosen entry under the finger. A tap held longer than a
    // double click (a finger, a busy till) is then taken as a choice of that entry on release, and the list closes
    // as it opened; opened below the field, the release falls on the field, where DropDownRelease keeps it from
    // closing the list.
    if (hint == SH_ComboBox_Popup) {
        return 0;
    }
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

void BaseStyle::drawItemText(QPainter* painter, const QRect& rect, int flags, const QPalette& palette, bool enabled,
                             const QString& text, QPalette::ColorRole textRole) const {
    // A plain-text label lays its text out in the direction of its first letter and aligns it to match, so a title
    // that starts with a Latin name ("Caisse principale — ...") would read left to right, on the left, in the Arabic
    // interface. The label's own direction decides instead, for the alignment always and for the text whenever it
    // holds a letter of that direction or is composed (its parts isolated, as every composed text is: a customer's
    // phone, mail and city joined, with or without an Arabic word among them, read in the one order of the
    // interface); a single piece of data of the other direction (an amount, a Latin name) keeps its own order.
    const auto* label = dynamic_cast<const QLabel*>(painter->device());
    const int forced = flags & (Qt::TextForceLeftToRight | Qt::TextForceRightToLeft);
    if (label != nullptr && forced != 0) {
        const Qt::LayoutDirection direction = label->layoutDirection();
        const bool rtl = direction == Qt::RightToLeft;
        const bool hasOwnLetter = std::any_of(text.cbegin(), text.cend(), [rtl](QChar c) {
            const QChar::Direction d = c.direction();
            return rtl ? d == QChar::DirR || d == QChar::DirAL : d == QChar::DirL;
        });
        const bool composed = std::any_of(text.cbegin(), text.cend(), [](QChar c) {
            const QChar::Direction d = c.direction();
            return d == QChar::DirLRI || d == QChar::DirRLI || d == QChar::DirFSI;
        });
        flags &= ~Qt::AlignHorizontal_Mask;
        flags |= QStyle::visualAlignment(direction, label->alignment()) & Qt::AlignHorizontal_Mask;
        if (hasOwnLetter || composed) {
            flags &= ~forced;
            flags |= rtl ? Qt::TextForceRightToLeft : Qt::TextForceLeftToRight;
        }
    }
    QProxyStyle::drawItemText(painter, rect, flags, palette, enabled, text, textRole);
}

void BaseStyle::polish(QWidget* widget) {
    QProxyStyle::polish(widget);
    m_dropDownRelease.watch(widget);
    auto* field = qobject_cast<QLineEdit*>(widget);
    if (field == nullptr) {
        return;
    }
    constexpr const char* kFollowed = "corvelArabicCentred";
    if (!field->property(kFollowed).toBool()) {
        field->setProperty(kFollowed, true);
        connect(field, &QLineEdit::textChanged, field, [field] { centreArabic(field); });
    }
    centreArabic(field);
}

void BaseStyle::unpolish(QWidget* widget) {
    m_dropDownRelease.unwatch(widget);
    QProxyStyle::unpolish(widget);
}

void BaseStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                              const QWidget* widget) const {
    if (element == PE_IndicatorArrowUp || element == PE_IndicatorArrowDown || element == PE_IndicatorArrowLeft ||
        element == PE_IndicatorArrowRight) {
        drawArrow(element, option, painter, widget);
        return;
    }
    if (element != PE_IndicatorCheckBox) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    const Theme& theme = themeFor(widget);
    const ColorScheme& c = theme.scheme;
    const bool enabled = option->state.testFlag(State_Enabled);
    const bool on = option->state.testFlag(State_On);
    const bool partly = option->state.testFlag(State_NoChange);
    QColor accent = on || partly ? c.primary : c.onSurfaceVariant;
    QColor mark = c.onPrimary;
    if (!enabled) {
        accent = c.onSurface;
        accent.setAlphaF(0.38f);
        mark = c.surface;
    }
    const double side = std::min(option->rect.width(), option->rect.height());
    const double stroke = std::max(1.5, theme.px(2) * 1.0);
    const QRectF box = QRectF(option->rect.x() + (option->rect.width() - side) / 2.0,
                              option->rect.y() + (option->rect.height() - side) / 2.0, side, side)
                           .adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
    const double radius = theme.px(4);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (on || partly) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(accent);
        painter->drawRoundedRect(box.adjusted(-stroke / 2, -stroke / 2, stroke / 2, stroke / 2), radius, radius);
        painter->setPen(QPen(mark, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter->setBrush(Qt::NoBrush);
        const double w = box.width();
        QPainterPath path;
        if (partly) {
            path.moveTo(box.left() + w * 0.25, box.center().y());
            path.lineTo(box.right() - w * 0.25, box.center().y());
        } else {
            path.moveTo(box.left() + w * 0.2, box.top() + w * 0.52);
            path.lineTo(box.left() + w * 0.42, box.top() + w * 0.72);
            path.lineTo(box.left() + w * 0.8, box.top() + w * 0.3);
        }
        painter->drawPath(path);
    } else {
        painter->setPen(QPen(accent, stroke));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(box, radius, radius);
    }
    painter->restore();
}

void BaseStyle::drawArrow(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                          const QWidget* widget) const {
    // Fusion draws its arrows 8 pixels wide at every zoom: at 160 % they are specks on their keys. A chevron of the
    // zoom's size (as large as its strip allows) in the key's text colour.
    const Theme& theme = themeFor(widget);
    const QRectF area(option->rect);
    const double side = std::min({area.width(), area.height(), theme.px(16) * 1.0});
    if (side <= 0) {
        return;
    }
    QColor ink = option->palette.color(QPalette::ButtonText);
    if (!option->state.testFlag(State_Enabled)) {
        ink.setAlphaF(0.38f);
    }
    const QRectF box(area.center().x() - side / 2, area.center().y() - side / 2, side, side);
    const double near = 0.3 * side;
    const double far = 0.7 * side;
    QPolygonF chevron;
    switch (element) {
        case PE_IndicatorArrowUp:
            chevron << QPointF(box.left(), box.top() + far) << QPointF(box.center().x(), box.top() + near)
                    << QPointF(box.right(), box.top() + far);
            break;
        case PE_IndicatorArrowDown:
            chevron << QPointF(box.left(), box.top() + near) << QPointF(box.center().x(), box.top() + far)
                    << QPointF(box.right(), box.top() + near);
            break;
        case PE_IndicatorArrowLeft:
            chevron << QPointF(box.left() + far, box.top()) << QPointF(box.left() + near, box.center().y())
                    << QPointF(box.left() + far, box.bottom());
            break;
        default:
            chevron << QPointF(box.left() + near, box.top()) << QPointF(box.left() + far, box.center().y())
                    << QPointF(box.left() + near, box.bottom());
            break;
    }
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(ink, std::max(1.5, side / 8), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter->setBrush(Qt::NoBrush);
    painter->drawPolyline(chevron);
    painter->restore();
}

}  // namespace corvel
