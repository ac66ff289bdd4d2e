#pragma once

#include <QColor>

#include "printing/layout/layout_element.h"

namespace corvel {

// A horizontal rule of the given thickness drawn in the middle of a band, with space above and below.
class RuleBand : public LayoutElement {
public:
    RuleBand(double thickness, double band, QColor color = Qt::black, double spaceAbove = 0, double spaceBelow = 0)
        : m_thickness(thickness), m_band(band), m_color(color), m_above(spaceAbove), m_below(spaceBelow) {}

    double heightFor(double) const override { return m_above + m_band + m_below; }
    double naturalWidth() const override { return 0; }
    void paint(QPainter& painter, const QRectF& box) const override;

private:
    double m_thickness;
    double m_band;
    QColor m_color;
    double m_above;
    double m_below;
};

}  // namespace corvel
