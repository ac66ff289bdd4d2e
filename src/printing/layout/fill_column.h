#pragma once

#include <vector>

#include "printing/layout/layout_element.h"

namespace corvel {

// A column of a fixed height: the fixed children keep their own height and the flexible ones share what is
// left (a label whose barcode takes the rest, or an empty space pushing the last line to the bottom).
class FillColumn : public LayoutElement {
public:
    struct Item {
        ElementPtr element;
        bool flexible = false;
    };

    FillColumn(std::vector<Item> items, double height) : m_items(std::move(items)), m_height(height) {}

    double heightFor(double) const override { return m_height; }
    double naturalWidth() const override;
    void paint(QPainter& painter, const QRectF& box) const override;

private:
    std::vector<Item> m_items;
    double m_height;
};

}  // namespace corvel
