/*
 * Declares a vertical stack whose measuring, painting and page splitting are each worked out from
 * its children in order.
 */
#pragma once

#include <vector>

#include "printing/layout/layout_element.h"

namespace corvel {

// Children one under the other, each given the full width.
class ColumnBox : public LayoutElement {
public:
    explicit ColumnBox(std::vector<ElementPtr> children) : m_children(std::move(children)) {}

    double heightFor(double width) const override;
    double naturalWidth() const override;
    double minimumWidth() const override;
    // Measured from the column's top to the first child that has a baseline; -1 when none has.
    double baseline(double width) const override;
    void paint(QPainter& painter, const QRectF& box) const override;
    std::vector<ElementPtr> pageSlices(const ElementPtr& self) const override;

    const std::vector<ElementPtr>& children() const { return m_children; }

private:
    std::vector<ElementPtr> m_children;
};

}  // namespace corvel
