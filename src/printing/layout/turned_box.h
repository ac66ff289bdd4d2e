#pragma once

#include "printing/layout/layout_element.h"

namespace corvel {

// A child laid out in a box of childWidth by childHeight and turned a quarter turn so that it reads upwards;
// on the page it takes childHeight by childWidth.
class TurnedBox : public LayoutElement {
public:
    TurnedBox(ElementPtr child, double childWidth, double childHeight)
        : m_child(std::move(child)), m_childWidth(childWidth), m_childHeight(childHeight) {}

    double heightFor(double) const override { return m_childWidth; }
    double naturalWidth() const override { return m_childHeight; }
    void paint(QPainter& painter, const QRectF& box) const override;

private:
    ElementPtr m_child;
    double m_childWidth;
    double m_childHeight;
};

}  // namespace corvel
