#pragma once

#include "printing/layout/layout_element.h"

namespace corvel {

// One of two arrangements of the same content: the wide one when the width holds it whole (its natural width),
// the narrow one otherwise. A box of short lines can so sit side by side on a wide page and stack on a narrow one.
class WidthChoice : public LayoutElement {
public:
    WidthChoice(ElementPtr wide, ElementPtr narrow) : m_wide(std::move(wide)), m_narrow(std::move(narrow)) {}

    double heightFor(double width) const override { return pick(width).heightFor(width); }
    double naturalWidth() const override { return m_wide->naturalWidth(); }
    double minimumWidth() const override { return m_narrow->minimumWidth(); }
    double baseline(double width) const override { return pick(width).baseline(width); }
    void paint(QPainter& painter, const QRectF& box) const override { pick(box.width()).paint(painter, box); }

private:
    const LayoutElement& pick(double width) const {
        return width + 1e-6 >= m_wide->naturalWidth() ? *m_wide : *m_narrow;
    }

    ElementPtr m_wide;
    ElementPtr m_narrow;
};

}  // namespace corvel
