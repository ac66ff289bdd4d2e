#pragma once

#include <QColor>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "printing/layout/layout_element.h"

namespace corvel {

struct TableRule {
    double width = 0;
    QColor color = Qt::black;
};

struct TableStyle {
    double padLeft = 3;
    double padRight = 3;
    double padTop = 2;
    double padBottom = 2;
    TableRule top;                  // above the first row
    TableRule bottom;               // below the last row
    TableRule between;              // between rows
    TableRule vertical;             // between columns
    TableRule sides;                // left and right edges
    bool centreVertically = false;  // else the first lines of a row's cells share one baseline
};

struct TableColumn {
    bool fixed = false;
    double value = 1;  // points when fixed, else a share of what the fixed columns leave; never less than the
                       // narrowest width its cells take without cutting a word or an amount, while the table has room
};

struct TableRow {
    std::vector<ElementPtr> cells;
    QColor background = Qt::transparent;
    bool heading = false;  // its cells keep to one line where the table has room for them all
};

// Rows of cells under columns of fixed and flexible widths, with rules and row backgrounds. Columns run from
// left to right as given (a right-to-left document orders them itself). A page flow may break it between rows.
class TableBlock : public LayoutElement {
public:
    TableBlock(std::vector<TableColumn> columns, std::vector<TableRow> rows, TableStyle style);

    double heightFor(double width) const override;
    double naturalWidth() const override;
    double minimumWidth() const override;
    void paint(QPainter& painter, const QRectF& box) const override;
    std::vector<ElementPtr> pageSlices(const ElementPtr& self) const override;

    struct Data {
        std::vector<TableColumn> columns;
        std::vector<TableRow> rows;
        TableStyle style;
        std::vector<double> widths(double width) const;
        // The widths when each flexible column is at least as wide as least says.
        std::vector<double> widthsWith(double width, const std::vector<double>& least) const;
        // The height of every row's cells at these widths, without padding and rules.
        double contentHeight(const std::vector<double>& widths) const;
        // Per flexible column, its cells' minimum width with padding (0 for a fixed column).
        const std::vector<double>& minima() const;
        // The minima with each heading cell at its one-line width.
        const std::vector<double>& headingMinima() const;
        // The heading minima with every cell at its one-line width.
        const std::vector<double>& oneLineMinima() const;
        // Below 1 when a flexible column is narrower than its widest cell: the whole column is then set smaller
        // by this factor, so its figures stay in one size and line up.
        double columnScale(size_t column, double innerWidth) const;
        double rowHeight(size_t row, double width) const;
        // Each cell's offset below the row's padding and its height (set smaller with its column).
        std::vector<std::pair<double, double>> cellPlacement(size_t row, const std::vector<double>& widths) const;
        void paintRow(QPainter& painter, size_t row, const QRectF& box) const;

        mutable std::optional<std::vector<double>> minimaCache;
        mutable std::optional<std::vector<double>> headingMinimaCache;
        mutable std::optional<std::vector<double>> oneLineMinimaCache;
        mutable std::optional<std::pair<double, std::vector<double>>> widthsCache;
    };

private:
    std::shared_ptr<const Data> m_data;
};

}  // namespace corvel
