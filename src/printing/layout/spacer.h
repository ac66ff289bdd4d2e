/*
 * Takes up a fixed height and paints nothing; PagePlan::flow recognises it by its type and drops
 * it at the top of a page.
 */
#pragma once

#include "printing/layout/layout_element.h"

namespace corvel {

// Empty space of a fixed height.
class Spacer : public LayoutElement {
public:
    explicit Spacer(double height, double width = 0) : m_height(height), m_width(width) {}

    double heightFor(double) const override { return m_height; }
    double naturalWidth() const override { return m_width; }
    void paint(QPainter&, const QRectF&) const override {}

private:
    double m_height;
    double m_width;
};

}  // namespace corvel
