#pragma once

#include <QAbstractButton>
#include <QPixmap>
#include <QWidget>
#include <functional>
#include <optional>

#include "ui/screens/pos/category_bar_model.h"

class QScrollArea;
class QVBoxLayout;

namespace corvel {

// One category tile: painted in the category's colour, never takes the keyboard focus (the search field keeps
// receiving scanner input).
class CategoryTileButton : public QAbstractButton {
    Q_OBJECT
public:
    // Every tile of a row as wide as the others; as wide as its label, within bounds, so that a row of one line shows
    // as many as it can (the way out of a chosen category first); the same, one line of text high.
    enum class Shape { even, fitted, compact };
    CategoryTileButton(CategoryTile tile, bool pictures, QWidget* parent = nullptr, Shape shape = Shape::even);
    // The height of a compact tile: one line of its label in either script, and its margins.
    static int compactHeight(const QWidget* context);
    const CategoryTile& tile() const { return m_tile; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override {}

private:
    CategoryTile m_tile;
    bool m_pictures;
    Shape m_shape;
    QPixmap m_picture;
};

// Lays fixed-size tiles out from the start edge, wrapping onto new lines.
class TileFlow : public QWidget {
    Q_OBJECT
public:
    explicit TileFlow(int spacing, QWidget* parent = nullptr);
    void addTile(QWidget* tile);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return QSize(0, 0); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int place(int width, bool move) const;
    std::vector<QWidget*> m_tiles;
    int m_spacing;
};

// The category bar of the sale screen: "all" and the top-level categories, then the way down the tree from the
// selected category. Each row shows at most two lines of tiles and scrolls beyond.
class CategoryBar : public QWidget {
    Q_OBJECT
public:
    explicit CategoryBar(QWidget* parent = nullptr);
    // Rebuilt only when what it shows changed.
    void show(const CategoryBarView& view);
    // The tiles of the first and second row, in order (tests).
    std::vector<CategoryTileButton*> tiles(int row) const;
    // The tiles of the rows shown now, in order.
    std::vector<CategoryTileButton*> shownTiles() const;
    CategoryBarForm form() const { return m_form; }
    // What the bar shows, whatever form its room lets it take.
    const CategoryBarView& view() const { return m_view; }
    // A category is chosen: "all" must be in view, and the up chip when the chosen one has a parent.
    bool chosen() const { return m_view.chosen; }
    bool hasUp() const { return m_view.hasUp; }
    // The height the bar may take at most: its rows give up their second line of tiles (and scroll) rather than
    // grow past it or lie over each other and the products; where a line of each does not fit they make one row
    // that leads out of the chosen category first, in compact tiles where not even a line of tiles fits; with no
    // category chosen the bar then folds away. 0: no limit but the two lines.
    void setRoom(int height);
    // Whether a line of picture tiles in each of the bar's rows fits in that height.
    bool picturesFit(int room) const;

signals:
    void categoryChosen(std::optional<int64_t> id);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QScrollArea* makeRow(const std::vector<CategoryTile>& tiles, bool pictures,
                         CategoryTileButton::Shape shape = CategoryTileButton::Shape::even);
    void fitRows();
    void fitRow(QScrollArea* area);
    int linesPerRow() const;
    std::vector<QScrollArea*> allRows() const;
    int m_tileHeight = 0;
    int m_compactHeight = 0;
    int m_room = 0;

    QVBoxLayout* m_layout;
    CategoryBarView m_view;
    CategoryBarForm m_form = CategoryBarForm::twoRows;
    QScrollArea* m_rows[2] = {nullptr, nullptr};
    // The one row of a chosen category's level that leads out of it first (none while that is the first row), and
    // the same in compact tiles (only while a category is chosen).
    QScrollArea* m_single = nullptr;
    QScrollArea* m_strip = nullptr;
};

}  // namespace corvel
