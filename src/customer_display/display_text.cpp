/*
 * Wraps, shortens, measures and draws a text for the display's panels. shownLines() decides which
 * strings appear at a width, and both height() and draw() go through it and then through layOut(),
 * so the measured height matches what is painted. Two directions are kept apart: m_direction picks
 * the side of the box, m_textDirection orders the characters within a line.
 */
#include "customer_display/display_text.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <memory>

#include "ui/controls/painted_text.h"

namespace corvel {

// A line limit of zero or less becomes 1, so the other methods can count on at least one line.
DisplayText::DisplayText(QString text, QFont font, Qt::LayoutDirection direction, int maxLines)
    : m_text(std::move(text)),
      m_font(std::move(font)),
      m_direction(direction),
      m_textDirection(direction),
      m_maxLines(std::max(1, maxLines)) {}

// Works on a temporary only, straight after construction. It changes the reading direction of the
// characters and leaves m_direction alone, so the text stays on the display's side; the flag also
// lets draw() report a cut as intended.
DisplayText DisplayText::inOwnDirection() && {
    m_textDirection = m_text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
    m_typed = true;
    return std::move(*this);
}

QStringList DisplayText::lines(double width) const {
    QStringList out;
    if (m_text.isEmpty()) {
        return out;
    }
    QTextLayout layout(m_text, m_font);
    QTextOption option;
    option.setTextDirection(m_textDirection);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QList<QPair<int, int>> ranges;
    // Each line needs its width before the next is created, since the next one starts where this
    // one ended.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        ranges.append({line.textStart(), line.textLength()});
    }
    layout.endLayout();
    const QFontMetricsF metrics(m_font);
    for (int i = 0; i < ranges.size() && i < m_maxLines; ++i) {
        const bool last = i == m_maxLines - 1 && ranges.size() > m_maxLines;
        QString segment = last ? m_text.mid(ranges[i].first) : m_text.mid(ranges[i].first, ranges[i].second);
        segment = segment.trimmed();
        if (last || (m_maxLines == 1 && metrics.horizontalAdvance(segment) > width)) {
            segment = metrics.elidedText(segment.simplified(), Qt::ElideRight, width);
        }
        out.append(segment);
    }
    return out;
}

namespace {

// One line laid out with the fonts it really uses: a fallback font (Arabic script, symbols) can be taller than
// the main one, so heights come from the layout, not from the main font's metrics.
struct LaidLine {
    std::unique_ptr<QTextLayout> layout;
    double height = 0;
    double naturalWidth = 0;
    double ascent = 0;
};

LaidLine layOut(const QString& text, const QFont& font, Qt::LayoutDirection direction, double width,
                Qt::Alignment alignment) {
    LaidLine laid;
    laid.layout = std::make_unique<QTextLayout>(text, font);
    // The caller has already turned start and end into left and right. Without AlignAbsolute, Qt
    // would mirror them again for right-to-left text.
    QTextOption option(alignment | Qt::AlignAbsolute);
    option.setTextDirection(direction);
    option.setWrapMode(QTextOption::NoWrap);
    laid.layout->setTextOption(option);
    laid.layout->beginLayout();
    QTextLine line = laid.layout->createLine();
    if (line.isValid()) {
        // A positive width is the box in which the line is aligned. Zero, passed by naturalWidth()
        // and ascent(), means no box: the line takes as many columns as the text has characters.
        if (width > 0) {
            line.setLineWidth(width);
        } else {
            line.setNumColumns(static_cast<int>(text.size()));
        }
        laid.height = line.height();
        laid.naturalWidth = line.naturalTextWidth();
        laid.ascent = line.ascent();
    }
    laid.layout->endLayout();
    return laid;
}

}  // namespace

// A single line is elided directly, without the wrapping pass; larger limits go through lines().
QStringList DisplayText::shownLines(double width) const {
    if (m_maxLines == 1) {
        if (m_text.isEmpty()) {
            return {};
        }
        return {QFontMetricsF(m_font).elidedText(m_text, Qt::ElideRight, width)};
    }
    return lines(width);
}

double DisplayText::height(double width) const {
    double sum = 0;
    for (const QString& line : shownLines(width)) {
        // A wrapped segment of nothing but spaces is trimmed to an empty string; a space stands in
        // for it so that it is measured as a line of text.
        sum +=
            layOut(line.isEmpty() ? QStringLiteral(" ") : line, m_font, m_textDirection, width, Qt::AlignLeft).height;
    }
    return sum;
}

double DisplayText::naturalWidth() const {
    // The extra pixel is slack, so that a box of this width does not elide the text over a
    // rounding difference.
    return layOut(m_text, m_font, m_textDirection, 0, Qt::AlignLeft).naturalWidth + 1;
}

double DisplayText::ascent() const {
    return layOut(m_text, m_font, m_textDirection, 0, Qt::AlignLeft).ascent;
}

void DisplayText::draw(QPainter& painter, const QRectF& box, const QColor& color, Place place) const {
    // Start is the right side on a right-to-left display and the left side otherwise, whatever
    // script the text itself is in.
    const bool rtl = m_direction == Qt::RightToLeft;
    Qt::Alignment horizontal = Qt::AlignHCenter;
    if (place == Place::start) {
        horizontal = rtl ? Qt::AlignRight : Qt::AlignLeft;
    } else if (place == Place::end) {
        horizontal = rtl ? Qt::AlignLeft : Qt::AlignRight;
    }
    painter.save();
    painter.setPen(color);
    // The layout draws in its own font; the painter carries it too so that what is reported is what is drawn.
    painter.setFont(m_font);
    double y = box.top();
    for (const QString& line : shownLines(box.width())) {
        const LaidLine laid = layOut(line, m_font, m_textDirection, box.width(), horizontal);
        laid.layout->draw(&painter, QPointF(box.left(), y));
        // A name may end in an ellipsis (it has its lines); a figure never.
        PaintedText::report(painter, QRectF(box.left(), y, box.width(), laid.height), line,
                            static_cast<int>(horizontal | Qt::AlignTop),
                            m_maxLines > 1 || m_typed ? PaintedText::Elision::byDesign : PaintedText::Elision::never);
        y += laid.height;
    }
    painter.restore();
}

}  // namespace corvel
