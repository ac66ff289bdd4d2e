#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;

namespace corvel {

// Text drawn on the display's panels: wrapped to a width, at most a number of lines with an ellipsis on the
// last, placed at the start, centre or end of its box in the reading direction.
class DisplayText {
public:
    enum class Place { start, centre, end };

    DisplayText(QString text, QFont font, Qt::LayoutDirection direction, int maxLines = 1);

    // Names and other texts typed by people read in the direction of their own script (a Latin product name in
    // an Arabic display keeps its punctuation in place); they are still placed by the display's direction.
    DisplayText inOwnDirection() &&;

    // The height the text takes in a box of that width.
    double height(double width) const;
    // The width of the widest line when unwrapped (for rows of several texts).
    double naturalWidth() const;
    // The distance from the top of the first line to its baseline.
    double ascent() const;
    // Draws the text inside the box, from its top.
    void draw(QPainter& painter, const QRectF& box, const QColor& color, Place place) const;

private:
    QStringList lines(double width) const;
    QStringList shownLines(double width) const;

    QString m_text;
    QFont m_font;
    Qt::LayoutDirection m_direction;
    Qt::LayoutDirection m_textDirection;
    int m_maxLines;
    bool m_typed = false;  // typed by people: a name, which may be cut
};

}  // namespace corvel
