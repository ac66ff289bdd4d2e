/*
 * Sets elements side by side by computing widths first, then heights and offsets from them.
 * heightFor, baseline and paint each go through widths and placement anew, so they agree for the
 * same width and nothing is stored between calls. The item order is the reading order; paint alone
 * turns it into positions from the left or the right.
 */
#include "printing/layout/row_box.h"

#include <algorithm>

namespace corvel {

// With width 100, gap 10 and items fixed 30, flex 1 and flex 3, the two gaps and the fixed item
// leave 50, shared as 12.5 and 37.5.
std::vector<double> RowBox::widths(double width) const {
    std::vector<double> result(m_items.size(), 0);
    double left = width - m_gap * std::max<double>(0, static_cast<double>(m_items.size()) - 1);
    double shares = 0;
    for (size_t i = 0; i < m_items.size(); ++i) {
        const Item& item = m_items[i];
        if (item.sizing == Sizing::fixed) {
            result[i] = item.value;
        } else if (item.sizing == Sizing::natural) {
            result[i] = item.element->naturalWidth();
        } else {
            shares += item.value;
            continue;
        }
        left -= result[i];
    }
    // A natural item that would crowd out the rest gets no more than what a flexible neighbour leaves it.
    if (left < 0) {
        double naturalTotal = 0;
        for (size_t i = 0; i < m_items.size(); ++i) {
            if (m_items[i].sizing == Sizing::natural) {
                naturalTotal += result[i];
            }
        }
        if (naturalTotal > 0) {
            // left is negative here: with width 100, no gap, fixed 40 and natural 90 it is -30, so
            // the factor is (90 - 30) / 90 and the natural item gets 60. Fixed items are not
            // shrunk, so they can still pass the width.
            const double shrink = std::max(0.0, (naturalTotal + left) / naturalTotal);
            for (size_t i = 0; i < m_items.size(); ++i) {
                if (m_items[i].sizing == Sizing::natural) {
                    result[i] *= shrink;
                }
            }
        }
        left = 0;
    }
    for (size_t i = 0; i < m_items.size(); ++i) {
        if (m_items[i].sizing == Sizing::flex) {
            result[i] = shares > 0 ? left * m_items[i].value / shares : 0;
        }
    }
    return result;
}

std::vector<std::pair<double, double>> RowBox::placement(const std::vector<double>& w) const {
    std::vector<std::pair<double, double>> result;
    double rowHeight = 0;
    double line = 0;
    std::vector<double> baselines;
    for (size_t i = 0; i < m_items.size(); ++i) {
        const double h = m_items[i].element->heightFor(w[i]);
        result.emplace_back(0, h);
        rowHeight = std::max(rowHeight, h);
        if (m_valign == VAlign::baseline) {
            baselines.push_back(m_items[i].element->baseline(w[i]));
            line = std::max(line, baselines.back());
        }
    }
    for (size_t i = 0; i < result.size(); ++i) {
        if (m_valign == VAlign::centre) {
            result[i].first = (rowHeight - result[i].second) / 2;
        } else if (m_valign == VAlign::baseline && baselines[i] >= 0) {
            // With first baselines at 12 and 8, the second item moves down by 4.
            result[i].first = line - baselines[i];
        }
    }
    return result;
}

// An item moved down to the baseline can reach below the tallest one, so the offsets count too.
double RowBox::heightFor(double width) const {
    double h = 0;
    for (const auto& [top, height] : placement(widths(width))) {
        h = std::max(h, top + height);
    }
    return h;
}

double RowBox::baseline(double width) const {
    const auto w = widths(width);
    const auto placed = placement(w);
    double result = -1;
    for (size_t i = 0; i < m_items.size(); ++i) {
        const double b = m_items[i].element->baseline(w[i]);
        if (b >= 0) {
            result = std::max(result, placed[i].first + b);
        }
    }
    return result;
}

// A flexible item counts with its natural width here, as there is no remainder to share.
double RowBox::naturalWidth() const {
    double w = m_gap * std::max<double>(0, static_cast<double>(m_items.size()) - 1);
    for (const auto& item : m_items) {
        w += item.sizing == Sizing::fixed ? item.value : item.element->naturalWidth();
    }
    return w;
}

void RowBox::paint(QPainter& painter, const QRectF& box) const {
    const auto w = widths(box.width());
    const auto placed = placement(w);
    const bool rtl = m_direction == Qt::RightToLeft;
    // In a right-to-left row x is the right edge of the next item, otherwise its left edge.
    double x = rtl ? box.right() : box.left();
    for (size_t i = 0; i < m_items.size(); ++i) {
        const double left = rtl ? x - w[i] : x;
        m_items[i].element->paint(painter, QRectF(left, box.top() + placed[i].first, w[i], placed[i].second));
        x = rtl ? x - w[i] - m_gap : x + w[i] + m_gap;
    }
}

}  // namespace corvel
