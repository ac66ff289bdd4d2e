/*
 * Breaks runs into lines that fit a width and stacks the lines. lines does the work for heightFor,
 * baseline and paint, which recompute it on each call, so measuring and painting at one width
 * agree. It first fills lines with runs, then sets each line's offsets and height, which need the
 * whole line.
 */
#include "printing/layout/run_row.h"

#include <algorithm>

namespace corvel {

std::vector<RunRow::Line> RunRow::lines(double width) const {
    std::vector<Line> result;
    Line current;
    for (size_t i = 0; i < m_runs.size(); ++i) {
        const double w = std::min(m_runs[i]->naturalWidth(), width);
        const double needed = current.runs.empty() ? w : current.width + m_gap + w;
        // An empty line takes its run whatever the width, so no empty line is made. With width 100
        // and gap 5, runs of 40, 40 and 30 need 85, then 120, so the third starts a new line.
        if (!current.runs.empty() && needed > width + 1e-6) {
            result.push_back(std::move(current));
            current = Line{};
        }
        current.width = current.runs.empty() ? w : current.width + m_gap + w;
        current.runs.push_back(i);
        current.widths.push_back(w);
    }
    if (!current.runs.empty()) {
        result.push_back(std::move(current));
    }
    for (Line& line : result) {
        // Runs of two scripts come from fonts of different heights: they meet on the baseline, not the middle.
        double ascent = 0;
        std::vector<double> heights;
        std::vector<double> baselines;
        for (size_t k = 0; k < line.runs.size(); ++k) {
            const auto& run = m_runs[line.runs[k]];
            heights.push_back(run->heightFor(line.widths[k]));
            baselines.push_back(run->baseline(line.widths[k]));
            ascent = std::max(ascent, baselines.back());
        }
        for (size_t k = 0; k < line.runs.size(); ++k) {
            line.tops.push_back(baselines[k] >= 0 ? ascent - baselines[k] : 0);
            line.height = std::max(line.height, line.tops[k] + heights[k]);
        }
        // Runs without text are centred only now, since the height of the line is final after the
        // loop above.
        for (size_t k = 0; k < line.runs.size(); ++k) {
            if (baselines[k] < 0) {
                line.tops[k] = (line.height - heights[k]) / 2;
            }
        }
    }
    return result;
}

// Only the first line counts; an empty row or a first line without text gives -1.
double RunRow::baseline(double width) const {
    const auto all = lines(width);
    if (all.empty()) {
        return -1;
    }
    double result = -1;
    for (size_t k = 0; k < all.front().runs.size(); ++k) {
        const double b = m_runs[all.front().runs[k]]->baseline(all.front().widths[k]);
        if (b >= 0) {
            result = std::max(result, all.front().tops[k] + b);
        }
    }
    return result;
}

double RunRow::heightFor(double width) const {
    double h = 0;
    for (const auto& line : lines(width)) {
        h += line.height;
    }
    return h;
}

double RunRow::naturalWidth() const {
    double w = 0;
    for (size_t i = 0; i < m_runs.size(); ++i) {
        w += m_runs[i]->naturalWidth() + (i > 0 ? m_gap : 0);
    }
    return w;
}

// Runs can each take a line, so the widest single minimum is enough and gaps do not count.
double RunRow::minimumWidth() const {
    double w = 0;
    for (const auto& run : m_runs) {
        w = std::max(w, run->minimumWidth());
    }
    return w;
}

void RunRow::paint(QPainter& painter, const QRectF& box) const {
    const bool rtl = m_direction == Qt::RightToLeft;
    double y = box.top();
    for (const auto& line : lines(box.width())) {
        // start is the left edge of the line in both directions, as the alignment is absolute; a
        // right-to-left line is then filled from its right end.
        double start = box.left();
        if (m_align & Qt::AlignHCenter) {
            start = box.left() + (box.width() - line.width) / 2;
        } else if (m_align & Qt::AlignRight) {
            start = box.right() - line.width;
        }
        double x = rtl ? start + line.width : start;
        for (size_t k = 0; k < line.runs.size(); ++k) {
            const auto& run = m_runs[line.runs[k]];
            const double w = line.widths[k];
            const double h = run->heightFor(w);
            const double left = rtl ? x - w : x;
            run->paint(painter, QRectF(left, y + line.tops[k], w, h));
            x = rtl ? x - w - m_gap : x + w + m_gap;
        }
        y += line.height;
    }
}

}  // namespace corvel
