#pragma once

#include <QColor>

#include "printing/layout/layout_element.h"

namespace corvel {

// A child with space around it and, when the line width is above 0, a frame drawn inside the outer edge.
class FrameBox : public LayoutElement {
public:
    FrameBox(ElementPtr child, double padding, double lineWidth = 0, QColor color = Qt::black)
        : FrameBox(std::move(child), padding, padding, padding, padding, lineWidth, color) {}
    FrameBox(ElementPtr child, double top, double right, double bottom, double left, double lineWidth = 0,
             QColor color = Qt::black, QColor background = Qt::transparent)
        : m_child(std::move(child)),
          m_top(top),
          m_right(right),
          m_bottom(bottom),
          m_left(left),
          m_lineWidth(lineWidth),
          m_color(color),
          m_background(background) {}

    double heightFor(double width) const override;
    double naturalWidth() const override;
    double baseline(double width) const override;
    void paint(QPainter& painter, const QRectF& box) const override;

private:
    ElementPtr m_child;
    double m_top, m_right, m_bottom, m_left;
    double m_lineWidth;
    QColor m_color;
    QColor m_background;
};

}  // namespace corvel
