#include "customer_display/display_text.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>

namespace corvel {

DisplayText::DisplayText(QString text, QFont font, Qt::LayoutDirection direction, int maxLines)
    : m_text(std::move(text)), m_font(std::move(font)), m_direction(direction), m_maxLines(std::max(1, maxLines)) {}

QStringList DisplayText::lines(double width) const {
    QStringList out;
    if (m_text.isEmpty()) {
        return out;
    }
    QTextLayout layout(m_text, m_font);
    QTextOption option;
    option.setTextDirection(m_direction);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QList<QPair<int, int>> ranges;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        ranges.append({line.textStart(), line.textLength()});
    }
    layout.endLayout();
    const QFontMetricsF metrics(m_font);
    for (int i = 0; i < ranges.size() && i < m_maxLines; ++i) {
        const bool last = i == m_maxLines - 1 && ranges.size() > m_maxLines;
        QString piece = last ? m_text.mid(ranges[i].first) : m_text.mid(ranges[i].first, ranges[i].second);
        piece = piece.trimmed();
        if (last || (m_maxLines == 1 && metrics.horizontalAdvance(piece) > width)) {
            piece = metrics.elidedText(piece.simplified(), Qt::ElideRight, width);
        }
        out.append(piece);
    }
    return out;
}

double DisplayText::height(double width) const {
    const qsizetype count = m_maxLines == 1 ? (m_text.isEmpty() ? 0 : 1) : lines(width).size();
    return static_cast<double>(count) * QFontMetricsF(m_font).lineSpacing();
}

double DisplayText::naturalWidth() const {
    return QFontMetricsF(m_font).horizontalAdvance(m_text);
}

void DisplayText::draw(QPainter& painter, const QRectF& box, const QColor& color, Place place) const {
    const QStringList shown = m_maxLines == 1
                                  ? QStringList{QFontMetricsF(m_font).elidedText(m_text, Qt::ElideRight, box.width())}
                                  : lines(box.width());
    const bool rtl = m_direction == Qt::RightToLeft;
    Qt::Alignment horizontal = Qt::AlignHCenter;
    if (place == Place::start) {
        horizontal = rtl ? Qt::AlignRight : Qt::AlignLeft;
    } else if (place == Place::end) {
        horizontal = rtl ? Qt::AlignLeft : Qt::AlignRight;
    }
    painter.save();
    painter.setFont(m_font);
    painter.setPen(color);
    painter.setLayoutDirection(m_direction);
    const double spacing = QFontMetricsF(m_font).lineSpacing();
    double y = box.top();
    for (const QString& line : shown) {
        QTextOption option(horizontal | Qt::AlignAbsolute | Qt::AlignTop);
        option.setTextDirection(m_direction);
        option.setWrapMode(QTextOption::NoWrap);
        painter.drawText(QRectF(box.left(), y, box.width(), spacing), line, option);
        y += spacing;
    }
    painter.restore();
}

}  // namespace corvel
