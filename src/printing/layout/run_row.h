#pragma once

#include <vector>

#include "printing/layout/layout_element.h"

namespace corvel {

// Runs laid one after the other in the page's direction, a run that does not fit moving to the next line;
// each line's runs share one baseline (runs without text are centred on the line) and the lines are placed by an
// absolute alignment.
class RunRow : public LayoutElement {
public:
    RunRow(std::vector<ElementPtr> runs, Qt::LayoutDirection direction, double gap, Qt::Alignment align)
        : m_runs(std::move(runs)), m_direction(direction), m_gap(gap), m_align(align) {}

    double heightFor(double width) const override;
    double naturalWidth() const override;
    double minimumWidth() const override;
    double baseline(double width) const override;
    void paint(QPainter& painter, const QRectF& box) const override;

    const std::vector<ElementPtr>& runs() const { return m_runs; }
    double gap() const { return m_gap; }
    Qt::Alignment alignment() const { return m_align; }

private:
    struct Line {
        std::vector<size_t> runs;
        std::vector<double> widths;
        std::vector<double> tops;  // each run's offset from the top of its line
        double width = 0;
        double height = 0;
    };
    std::vector<Line> lines(double width) const;

    std::vector<ElementPtr> m_runs;
    Qt::LayoutDirection m_direction;
    double m_gap;
    Qt::Alignment m_align;
};

}  // namespace corvel
