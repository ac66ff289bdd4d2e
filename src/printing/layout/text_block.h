#pragma once

#include <QString>
#include <QTextLayout>
#include <memory>
#include <optional>

#include "printing/layout/layout_element.h"
#include "printing/layout/text_style.h"

namespace corvel {

// A paragraph shaped by Qt's text engine (bidirectional ordering and Arabic joining included), wrapped to the
// width it is given. The alignment is absolute: "right" means the right edge in either direction.
class TextBlock : public LayoutElement {
public:
    TextBlock(QString text, TextStyle style, Qt::Alignment align = Qt::AlignLeft,
              Qt::LayoutDirection direction = Qt::LeftToRight, int maxLines = 0);

    double heightFor(double width) const override;
    double naturalWidth() const override;
    double minimumWidth() const override;
    double baseline(double width) const override;
    void paint(QPainter& painter, const QRectF& box) const override;

    const QString& text() const { return m_text; }
    const TextStyle& style() const { return m_style; }
    Qt::LayoutDirection direction() const { return m_direction; }
    Qt::Alignment alignment() const { return m_align; }

    // With a line limit, text that would go on past the last line is cut there with an ellipsis.
    // A device at 72 dots per inch, so that a font of n points measures n units here as in the PDF writer.
    static QPaintDevice* measuringDevice();

private:
    struct Laid {
        double width = 0;
        std::unique_ptr<QTextLayout> layout;
        double height = 0;
    };
    const Laid& laidOut(double width) const;
    // Lays text out into laid at this width and font; the height it takes.
    double layOut(Laid& laid, const QString& text, const QFont& font, double width) const;
    double widestWord() const;
    // The font size factor that makes an unwrapped line or the widest whole word fit the width (at most 1).
    double fitScale(double width) const;

    QString m_text;
    TextStyle m_style;
    QFont m_font;
    Qt::Alignment m_align;
    Qt::LayoutDirection m_direction;
    int m_maxLines;
    mutable std::optional<Laid> m_cache;
    mutable std::optional<double> m_natural;
    mutable std::optional<double> m_widestWord;
};

}  // namespace corvel
