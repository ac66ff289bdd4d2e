/*
 * Shapes one paragraph with QTextLayout, measures it and paints the very lines it measured.
 * Height, baseline and painting all go through laidOut, which keeps the layout for the last width
 * asked, so measuring and then painting at one width shapes the text once. The natural width and
 * the widest word are measured once, at the full font size, and fitScale compares them with the
 * box to set the text smaller. These caches fill inside const methods without a lock, so a block
 * must not be used from two threads at a time.
 */
#include "printing/layout/text_block.h"

#include <QFontMetricsF>
#include <QImage>
#include <QTextLine>
#include <cmath>
#include <limits>

namespace corvel {

namespace {

constexpr double kUnbounded = 1e6;

QString paragraphText(QString text) {
    // A line feed inside a paragraph is a line break, not the end of the paragraph.
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    // "a\r\nb" has become "a", carriage return, separator, "b" by now; dropping the return leaves
    // one break.
    text.remove(QLatin1Char('\r'));
    return text;
}

}  // namespace

// m_font is made from m_style, so m_style must stay declared before it in the class.
TextBlock::TextBlock(QString text, TextStyle style, Qt::Alignment align, Qt::LayoutDirection direction, int maxLines)
    : m_text(paragraphText(std::move(text))),
      m_style(std::move(style)),
      m_font(m_style.font(), measuringDevice()),
      m_align(align),
      m_direction(direction),
      m_maxLines(maxLines) {}

QPaintDevice* TextBlock::measuringDevice() {
    static QImage* device = [] {
        auto* image = new QImage(1, 1, QImage::Format_ARGB32);
        // 72 / 0.0254 is 2834.65, rounded to 2835 dots per metre, or about 72.01 per inch.
        const int dotsPerMeter = static_cast<int>(std::lround(72.0 / 0.0254));
        image->setDotsPerMeterX(dotsPerMeter);
        image->setDotsPerMeterY(dotsPerMeter);
        return image;
    }();
    return device;
}

// The reference holds until the next call with another width, which replaces the cached layout.
const TextBlock::Laid& TextBlock::laidOut(double width) const {
    if (m_cache && std::abs(m_cache->width - width) < 1e-6) {
        return *m_cache;
    }
    Laid laid;
    laid.width = width;
    QFont font = m_font;
    if (const double scale = fitScale(width); scale < 1) {
        font.setPointSizeF(m_style.size * scale);
    }
    laid.height = layOut(laid, m_text, font, width);
    if (m_maxLines > 0 && laid.layout->lineCount() == m_maxLines) {
        const QTextLine last = laid.layout->lineAt(m_maxLines - 1);
        const int end = last.textStart() + last.textLength();
        // Trailing blanks beyond the last line don't count as cut text.
        if (end < m_text.size() && !m_text.mid(end).trimmed().isEmpty()) {
            // Cut: the last line keeps what fits of the rest with an ellipsis, so a reader sees that text is missing.
            const QFontMetricsF metrics(font, measuringDevice());
            // Taken from the start of the last line, not its end, so the ellipsis replaces that
            // line's own tail.
            QString rest = m_text.mid(last.textStart());
            // A break left in here could push the text onto a line past the limit.
            rest.replace(QChar::LineSeparator, QLatin1Char(' '));
            const QString cut =
                m_text.left(last.textStart()) + metrics.elidedText(rest, Qt::ElideRight, std::max(width, 1.0) - 0.5);
            laid.height = layOut(laid, cut, font, width);
        }
    }
    m_cache = std::move(laid);
    return *m_cache;
}

double TextBlock::layOut(Laid& laid, const QString& text, const QFont& font, double width) const {
    laid.layout = std::make_unique<QTextLayout>(text, font, measuringDevice());
    QTextOption option;
    option.setTextDirection(m_direction);
    // Without AlignAbsolute Qt swaps left and right in right-to-left text.
    option.setAlignment(m_align | Qt::AlignAbsolute);
    QTextOption::WrapMode wrap = QTextOption::WrapAtWordBoundaryOrAnywhere;
    if (!m_style.wrap) {
        wrap = QTextOption::NoWrap;
    } else if (m_style.wholeWords) {
        wrap = QTextOption::WordWrap;
    }
    option.setWrapMode(wrap);
    option.setUseDesignMetrics(true);
    laid.layout->setTextOption(option);
    laid.layout->setCacheEnabled(true);
    double y = 0;
    int lines = 0;
    laid.layout->beginLayout();
    while (true) {
        // Stopping before createLine keeps lineCount at the limit, which laidOut compares against
        // to detect a cut.
        if (m_maxLines > 0 && lines == m_maxLines) {
            break;
        }
        QTextLine line = laid.layout->createLine();
        if (!line.isValid()) {
            break;
        }
        line.setLineWidth(std::max(width, 1.0));
        line.setPosition(QPointF(0, y));
        // Spacing counts after the last line too: three lines of 10 at factor 1.2 sit at 0, 12 and
        // 24 and take 36.
        y += line.height() * m_style.lineSpacing;
        ++lines;
    }
    laid.layout->endLayout();
    if (lines == 0 && text.isEmpty()) {
        y = 0;
    }
    return y;
}

// Measured from the top of the box; -1 means that empty text has no baseline.
double TextBlock::baseline(double width) const {
    const Laid& laid = laidOut(width);
    if (laid.layout->lineCount() == 0 || m_text.isEmpty()) {
        return -1;
    }
    const QTextLine first = laid.layout->lineAt(0);
    return first.y() + first.ascent();
}

double TextBlock::heightFor(double width) const {
    return laidOut(width).height;
}

double TextBlock::naturalWidth() const {
    if (!m_natural) {
        QTextLayout layout(m_text, m_font, measuringDevice());
        QTextOption option;
        option.setTextDirection(m_direction);
        option.setWrapMode(QTextOption::NoWrap);
        option.setUseDesignMetrics(true);
        layout.setTextOption(option);
        double widest = 0;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(kUnbounded);
            widest = std::max(widest, line.naturalTextWidth());
        }
        layout.endLayout();
        // Rounded up with a little to spare, 41.234 becoming 41.25, so a box of exactly this width
        // holds the line unscaled.
        m_natural = std::ceil(widest * 100) / 100 + 0.01;
    }
    return *m_natural;
}

double TextBlock::widestWord() const {
    if (!m_widestWord) {
        // Laid out with no room at all, every line holds a single word (or unbreakable group, as "1 200,00").
        QTextLayout layout(m_text, m_font, measuringDevice());
        QTextOption option;
        option.setTextDirection(m_direction);
        option.setWrapMode(QTextOption::WordWrap);
        option.setUseDesignMetrics(true);
        layout.setTextOption(option);
        double widest = 0;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(0);
            widest = std::max(widest, line.naturalTextWidth());
        }
        layout.endLayout();
        m_widestWord = std::ceil(widest * 100) / 100 + 0.01;
    }
    return *m_widestWord;
}

double TextBlock::minimumWidth() const {
    return m_style.wrap ? widestWord() : naturalWidth();
}

// An unwrapped line of 80 in a box of 60 gives 0.75, so 12 points become 9. Text that may break
// inside words needs no scaling, and a width of zero or less gives 1, which keeps the font size
// positive.
double TextBlock::fitScale(double width) const {
    double needed = 0;
    if (!m_style.wrap) {
        needed = naturalWidth();
    } else if (m_style.wholeWords) {
        needed = widestWord();
    }
    if (needed <= width || needed <= 0 || width <= 0) {
        return 1;
    }
    return width / needed;
}

// Only the top left corner and width of the box count; its height doesn't clip the text.
void TextBlock::paint(QPainter& painter, const QRectF& box) const {
    const Laid& laid = laidOut(box.width());
    painter.save();
    painter.setPen(m_style.color);
    laid.layout->draw(&painter, box.topLeft());
    painter.restore();
}

}  // namespace corvel
