#include "printing/layout/row_box.h"

#include <algorithm>

namespace corvel {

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

double RowBox::heightFor(double width) const {
    const auto w = widths(width);
    double h = 0;
    for (size_t i = 0; i < m_items.size(); ++i) {
        h = std::max(h, m_items[i].element->heightFor(w[i]));
    }
    return h;
}

double RowBox::naturalWidth() const {
    double w = m_gap * std::max<double>(0, static_cast<double>(m_items.size()) - 1);
    for (const auto& item : m_items) {
        w += item.sizing == Sizing::fixed ? item.value : item.element->naturalWidth();
    }
    return w;
}

void RowBox::paint(QPainter& painter, const QRectF& box) const {
    const auto w = widths(box.width());
    const double rowHeight = heightFor(box.width());
    const bool rtl = m_direction == Qt::RightToLeft;
    double x = rtl ? box.right() : box.left();
    for (size_t i = 0; i < m_items.size(); ++i) {
        const double h = m_items[i].element->heightFor(w[i]);
        const double y = m_valign == VAlign::centre ? box.top() + (rowHeight - h) / 2 : box.top();
        const double left = rtl ? x - w[i] : x;
        m_items[i].element->paint(painter, QRectF(left, y, w[i], h));
        x = rtl ? x - w[i] - m_gap : x + w[i] + m_gap;
    }
}

}  // namespace corvel
