/*
 * Lays out a table: chooses column widths, measures rows at those widths and paints them with
 * rules, backgrounds and cells. widths picks among lists of least column widths, lets widthsWith
 * share out the room for each, and keeps the result with the least tall content. rowHeight and
 * paintRow use the same widths and placement, so a row fills the height it was measured at. The
 * block and its row slices share the data and its caches, which are not cleared; columns, rows and
 * style must therefore not change after the first measurement.
 */
#include "printing/layout/table_block.h"

#include <algorithm>

namespace corvel {

namespace {

// One row as an element of its own, so that a page flow can place it apart from the others. Its
// pointer keeps the data alive after the block is gone.
class TableRowSlice : public LayoutElement {
public:
    TableRowSlice(std::shared_ptr<const TableBlock::Data> data, size_t row) : m_data(std::move(data)), m_row(row) {}

    double heightFor(double width) const override { return m_data->rowHeight(m_row, width); }
    double naturalWidth() const override { return 0; }
    void paint(QPainter& painter, const QRectF& box) const override { m_data->paintRow(painter, m_row, box); }

private:
    std::shared_ptr<const TableBlock::Data> m_data;
    size_t m_row;
};

}  // namespace

TableBlock::TableBlock(std::vector<TableColumn> columns, std::vector<TableRow> rows, TableStyle style)
    : m_data(std::make_shared<Data>(Data{std::move(columns), std::move(rows), style, {}, {}, {}, {}})) {}

// The least width of each flexible column, padding included: the largest minimumWidth of its
// cells. Fixed columns stay at 0; null cells and cells beyond the last column are skipped.
const std::vector<double>& TableBlock::Data::minima() const {
    if (!minimaCache) {
        std::vector<double> result(columns.size(), 0);
        for (const TableRow& row : rows) {
            for (size_t c = 0; c < row.cells.size() && c < columns.size(); ++c) {
                if (!columns[c].fixed && row.cells[c]) {
                    result[c] = std::max(result[c], row.cells[c]->minimumWidth() + style.padLeft + style.padRight);
                }
            }
        }
        minimaCache = std::move(result);
    }
    return *minimaCache;
}

const std::vector<double>& TableBlock::Data::headingMinima() const {
    if (!headingMinimaCache) {
        // Starting from the minima means a heading can only raise a column's value; oneLineMinima
        // builds on this list in the same way, so values never decrease from one list to the next.
        std::vector<double> result = minima();
        for (const TableRow& row : rows) {
            if (!row.heading) {
                continue;
            }
            for (size_t c = 0; c < row.cells.size() && c < columns.size(); ++c) {
                if (!columns[c].fixed && row.cells[c]) {
                    result[c] = std::max(result[c], row.cells[c]->naturalWidth() + style.padLeft + style.padRight);
                }
            }
        }
        headingMinimaCache = std::move(result);
    }
    return *headingMinimaCache;
}

const std::vector<double>& TableBlock::Data::oneLineMinima() const {
    if (!oneLineMinimaCache) {
        std::vector<double> result = headingMinima();
        for (const TableRow& row : rows) {
            for (size_t c = 0; c < row.cells.size() && c < columns.size(); ++c) {
                if (!columns[c].fixed && row.cells[c]) {
                    result[c] = std::max(result[c], row.cells[c]->naturalWidth() + style.padLeft + style.padRight);
                }
            }
        }
        oneLineMinimaCache = std::move(result);
    }
    return *oneLineMinimaCache;
}

std::vector<double> TableBlock::Data::widths(double width) const {
    // The rows of a table are measured and painted one by one at the same width, so keeping the
    // last width's result spares the whole search for each row.
    if (widthsCache && widthsCache->first == width) {
        return widthsCache->second;
    }
    // Columns as wide as their content on one line, when the table has room; else the same but for the column of
    // the largest share (the description) wrapping; else the headings on one line; else the narrowest columns
    // that cut no word. The table takes the least tall of these, the one with the fewest broken cells on a tie.
    double left = width - 2 * style.sides.width -
                  style.vertical.width * std::max<double>(0, static_cast<double>(columns.size()) - 1);
    // columns.size() stands for no flexible column; on equal shares the first column wins.
    size_t widest = columns.size();
    for (size_t i = 0; i < columns.size(); ++i) {
        if (columns[i].fixed) {
            left -= columns[i].value;
        } else if (widest == columns.size() || columns[i].value > columns[widest].value) {
            widest = i;
        }
    }
    std::vector<double> wrapWidest = oneLineMinima();
    if (widest < columns.size()) {
        wrapWidest[widest] = headingMinima()[widest];
    }
    std::vector<double> chosen;
    double chosenHeight = 0;
    // From the roomiest to the tightest. The pointers to the cached lists also serve as
    // identities: the test against &minima() below finds the last try by its address.
    const std::vector<double>* tries[] = {&oneLineMinima(), &wrapWidest, &headingMinima(), &minima()};
    for (const std::vector<double>* least : tries) {
        double needed = 0;
        for (size_t i = 0; i < columns.size(); ++i) {
            needed += columns[i].fixed ? 0 : (*least)[i];
        }
        // The last try is taken even when it does not fit, so a table with columns gets widths in
        // each case; widthsWith then scales them down.
        if (needed > left + 1e-6 && least != &minima()) {
            continue;
        }
        std::vector<double> candidate = widthsWith(width, *least);
        const double height = contentHeight(candidate);
        if (chosen.empty() || height < chosenHeight - 1e-6) {
            chosen = std::move(candidate);
            chosenHeight = height;
        }
    }
    widthsCache = std::make_pair(width, chosen);
    return chosen;
}

// Padding and rule widths are left out because they add the same to every candidate.
double TableBlock::Data::contentHeight(const std::vector<double>& w) const {
    double sum = 0;
    for (size_t row = 0; row < rows.size(); ++row) {
        double content = 0;
        for (const auto& [top, height] : cellPlacement(row, w)) {
            content = std::max(content, top + height);
        }
        sum += content;
    }
    return sum;
}

// Shares out the width left after rules and fixed columns. With 300 left, equal shares and minima
// of 150, 50 and 50, the first round gives 100 each; the first column is pinned at 150 and the
// next round gives the others 75 each.
std::vector<double> TableBlock::Data::widthsWith(double width, const std::vector<double>& least) const {
    std::vector<double> result(columns.size(), 0);
    double left = width - 2 * style.sides.width -
                  style.vertical.width * std::max<double>(0, static_cast<double>(columns.size()) - 1);
    double shares = 0;
    for (size_t i = 0; i < columns.size(); ++i) {
        if (columns[i].fixed) {
            result[i] = columns[i].value;
            left -= columns[i].value;
        } else {
            shares += columns[i].value;
        }
    }
    left = std::max(0.0, left);
    double leastTotal = 0;
    for (size_t i = 0; i < columns.size(); ++i) {
        leastTotal += columns[i].fixed ? 0 : least[i];
    }
    if (leastTotal >= left) {
        // No room for every column's content: each gets its minimum scaled down alike, and one-line amounts are
        // set smaller to fit rather than run into their neighbours.
        for (size_t i = 0; i < columns.size(); ++i) {
            if (!columns[i].fixed) {
                // With 100 left and minima of 80 and 120, the columns get 40 and 60.
                result[i] =
                    leastTotal > 0 ? left * least[i] / leastTotal : (shares > 0 ? left * columns[i].value / shares : 0);
            }
        }
        return result;
    }
    // Columns whose share is below their minimum keep the minimum; the others share what remains.
    std::vector<bool> pinned(columns.size(), false);
    // Each round that does not end the loop pins at least one more column, so this many rounds are
    // enough. Pinning takes room from the others, which can push a column that fitted before below
    // its own minimum; that is why the shares are worked out again.
    for (size_t round = 0; round <= columns.size(); ++round) {
        double free = left;
        double freeShares = 0;
        for (size_t i = 0; i < columns.size(); ++i) {
            if (columns[i].fixed) {
                continue;
            }
            if (pinned[i]) {
                free -= least[i];
            } else {
                freeShares += columns[i].value;
            }
        }
        bool changed = false;
        for (size_t i = 0; i < columns.size(); ++i) {
            if (columns[i].fixed) {
                continue;
            }
            if (pinned[i]) {
                result[i] = least[i];
                continue;
            }
            result[i] = freeShares > 0 ? free * columns[i].value / freeShares : 0;
            if (result[i] < least[i]) {
                pinned[i] = true;
                changed = true;
            }
        }
        if (!changed) {
            break;
        }
    }
    return result;
}

// The factor by which a column's cells are drawn smaller when its inner width is below its
// minimum: 80 needed in 60 gives 0.75. It is 1 for a width of 0, because callers divide by it.
double TableBlock::Data::columnScale(size_t column, double innerWidth) const {
    if (column >= columns.size() || columns[column].fixed) {
        return 1;
    }
    const double needed = minima()[column] - style.padLeft - style.padRight;
    return needed > innerWidth + 1e-6 && innerWidth > 0 ? innerWidth / needed : 1;
}

std::vector<std::pair<double, double>> TableBlock::Data::cellPlacement(size_t row, const std::vector<double>& w) const {
    const auto& cells = rows[row].cells;
    std::vector<std::pair<double, double>> placed(cells.size(), {0, 0});
    std::vector<double> baselines(cells.size(), -1);
    double line = 0;
    for (size_t c = 0; c < cells.size() && c < w.size(); ++c) {
        if (cells[c]) {
            const double inner = std::max(0.0, w[c] - style.padLeft - style.padRight);
            const double scale = columnScale(c, inner);
            // The cell is measured in its own unscaled units: at a scale of 0.75 an inner width of
            // 60 is offered as 80, and a height of 12 there counts as 9 on the page.
            placed[c].second = cells[c]->heightFor(inner / scale) * scale;
            if (!style.centreVertically) {
                const double b = cells[c]->baseline(inner / scale);
                baselines[c] = b < 0 ? b : b * scale;
                line = std::max(line, baselines[c]);
            }
        }
    }
    // Cells without text, and all cells when the style centres them, have a negative baseline and
    // stay at offset 0; paintRow does the centring.
    for (size_t c = 0; c < placed.size(); ++c) {
        if (baselines[c] >= 0) {
            placed[c].first = line - baselines[c];
        }
    }
    return placed;
}

double TableBlock::Data::rowHeight(size_t row, double width) const {
    double content = 0;
    for (const auto& [top, height] : cellPlacement(row, widths(width))) {
        content = std::max(content, top + height);
    }
    double h = content + style.padTop + style.padBottom;
    // A row counts the rule above it and only the last row the one below, so the row heights add
    // up to the table's height with no rule counted twice.
    h += row == 0 ? style.top.width : style.between.width;
    if (row + 1 == rows.size()) {
        h += style.bottom.width;
    }
    return h;
}

void TableBlock::Data::paintRow(QPainter& painter, size_t row, const QRectF& box) const {
    const auto w = widths(box.width());
    const double total = rowHeight(row, box.width());
    const TableRule& above = row == 0 ? style.top : style.between;
    const bool last = row + 1 == rows.size();
    const double bodyTop = box.top() + above.width;
    const double bodyHeight = total - above.width - (last ? style.bottom.width : 0);
    if (above.width > 0) {
        painter.fillRect(QRectF(box.left(), box.top(), box.width(), above.width), above.color);
    }
    if (last && style.bottom.width > 0) {
        painter.fillRect(QRectF(box.left(), bodyTop + bodyHeight, box.width(), style.bottom.width), style.bottom.color);
    }
    // The background goes on before the cells and column rules, which it would otherwise cover.
    if (rows[row].background.alpha() > 0) {
        painter.fillRect(
            QRectF(box.left() + style.sides.width, bodyTop, box.width() - 2 * style.sides.width, bodyHeight),
            rows[row].background);
    }
    if (style.sides.width > 0) {
        painter.fillRect(QRectF(box.left(), box.top(), style.sides.width, total), style.sides.color);
        painter.fillRect(QRectF(box.right() - style.sides.width, box.top(), style.sides.width, total),
                         style.sides.color);
    }
    double x = box.left() + style.sides.width;
    const auto& cells = rows[row].cells;
    const auto placed = cellPlacement(row, w);
    // The loop runs over columns, not cells, so a short row still gets its column rules.
    for (size_t c = 0; c < w.size(); ++c) {
        if (c > 0 && style.vertical.width > 0) {
            painter.fillRect(QRectF(x, bodyTop, style.vertical.width, bodyHeight), style.vertical.color);
            x += style.vertical.width;
        }
        if (c < cells.size() && cells[c]) {
            const double innerWidth = std::max(0.0, w[c] - style.padLeft - style.padRight);
            const double scale = columnScale(c, innerWidth);
            const double h = placed[c].second;
            double y = bodyTop + style.padTop + placed[c].first;
            if (style.centreVertically) {
                y = bodyTop + (bodyHeight - h) / 2;
            }
            if (scale < 1) {
                painter.save();
                // The origin moves to the cell's corner before scaling, so the offset itself is
                // not scaled; the box is then given in unscaled units.
                painter.translate(x + style.padLeft, y);
                painter.scale(scale, scale);
                cells[c]->paint(painter, QRectF(0, 0, innerWidth / scale, h / scale));
                painter.restore();
            } else {
                cells[c]->paint(painter, QRectF(x + style.padLeft, y, innerWidth, h));
            }
        }
        x += w[c];
    }
}

double TableBlock::heightFor(double width) const {
    double h = 0;
    for (size_t r = 0; r < m_data->rows.size(); ++r) {
        h += m_data->rowHeight(r, width);
    }
    return h;
}

double TableBlock::naturalWidth() const {
    double w = 0;
    for (const auto& column : m_data->columns) {
        w += column.fixed ? column.value : 0;
    }
    for (const auto& row : m_data->rows) {
        double rowWidth = 0;
        for (const auto& cell : row.cells) {
            rowWidth += (cell ? cell->naturalWidth() : 0) + m_data->style.padLeft + m_data->style.padRight;
        }
        w = std::max(w, rowWidth);
    }
    return w;
}

// The minima already include the padding, so only the rules and the fixed widths are added to
// them.
double TableBlock::minimumWidth() const {
    double w = 2 * m_data->style.sides.width +
               m_data->style.vertical.width * std::max<double>(0, static_cast<double>(m_data->columns.size()) - 1);
    const std::vector<double>& least = m_data->minima();
    for (size_t i = 0; i < m_data->columns.size(); ++i) {
        w += m_data->columns[i].fixed ? m_data->columns[i].value : least[i];
    }
    return w;
}

void TableBlock::paint(QPainter& painter, const QRectF& box) const {
    double y = box.top();
    for (size_t r = 0; r < m_data->rows.size(); ++r) {
        const double h = m_data->rowHeight(r, box.width());
        m_data->paintRow(painter, r, QRectF(box.left(), y, box.width(), h));
        y += h;
    }
}

// Each slice holds the same data, so widths worked out for one row serve the others at that width,
// on whichever page they land.
std::vector<ElementPtr> TableBlock::pageSlices(const ElementPtr&) const {
    std::vector<ElementPtr> slices;
    for (size_t r = 0; r < m_data->rows.size(); ++r) {
        slices.push_back(std::make_shared<TableRowSlice>(m_data, r));
    }
    return slices;
}

}  // namespace corvel
