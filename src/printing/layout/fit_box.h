#pragma once

#include "printing/layout/layout_element.h"

namespace corvel {

// A box of a fixed size (0 height: the height the child takes) holding its child at the child's natural
// width, scaled down (never up) to fit and centred in it.
class FitBox : public LayoutElement {
public:
    FitBox(ElementPtr child, double width, double height)
        : m_child(std::move(child)), m_width(width), m_height(height) {}

    double heightFor(double width) const override;
    double naturalWidth() const override { return m_width; }
    void paint(QPainter& painter, const QRectF& box) const override;

private:
    ElementPtr m_child;
    double m_width;
    double m_height;
};

}  // namespace corvel
