#pragma once

#include <vector>

#include "printing/layout/layout_element.h"

namespace corvel {

// Children side by side in the page's direction: the first item at the start side (left, or right in a
// right-to-left document). Each item takes a fixed width, its natural width, or a share of what is left.
class RowBox : public LayoutElement {
public:
    enum class Sizing { fixed, natural, flex };
    struct Item {
        ElementPtr element;
        Sizing sizing = Sizing::flex;
        double value = 1;  // points for fixed, share for flex
    };
    // baseline: the first lines of text of every item on one baseline (a label and its amount, whatever the
    // script of either); an item without text keeps to the top.
    enum class VAlign { top, centre, baseline };

    RowBox(std::vector<Item> items, Qt::LayoutDirection direction, double gap = 0, VAlign valign = VAlign::top)
        : m_items(std::move(items)), m_direction(direction), m_gap(gap), m_valign(valign) {}

    static Item fixed(ElementPtr e, double w) { return {std::move(e), Sizing::fixed, w}; }
    static Item natural(ElementPtr e) { return {std::move(e), Sizing::natural, 0}; }
    static Item flex(ElementPtr e, double share = 1) { return {std::move(e), Sizing::flex, share}; }

    double heightFor(double width) const override;
    double naturalWidth() const override;
    double baseline(double width) const override;
    void paint(QPainter& painter, const QRectF& box) const override;

    std::vector<double> widths(double width) const;

private:
    // Each item's offset from the top of the row and its height, at these widths.
    std::vector<std::pair<double, double>> placement(const std::vector<double>& widths) const;

    std::vector<Item> m_items;
    Qt::LayoutDirection m_direction;
    double m_gap;
    VAlign m_valign;
};

}  // namespace corvel
