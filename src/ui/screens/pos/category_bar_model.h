#pragma once

#include <QByteArray>
#include <QColor>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "data/models/pos_category_info.h"

namespace corvel {

// One tile of the category bar.
struct CategoryTile {
    enum class Kind { all, category, up };
    Kind kind = Kind::category;
    // The category a tap selects; none selects all products.
    std::optional<int64_t> target;
    QString label;  // the category's name; empty for "all" (the screen translates it)
    std::optional<QColor> color;
    bool selected = false;
    std::optional<QByteArray> image;  // encoded picture, when pictures are shown and the category has one
};

// How much of the bar its room lets it show: both rows; one row ("single"); that row in compact tiles, the least the
// bar gives up while a category is chosen, since it holds the only way back out of it; or nothing at all, while
// none is chosen and the search finds any product.
enum class CategoryBarForm { twoRows, oneRow, strip, folded };

// The rows of the category bar for a selection: "all" and the top-level categories, then the way down the tree
// from the selected category.
struct CategoryBarView {
    bool visible = false;   // no category: no bar at all
    bool pictures = false;  // picture tiles (124 x 112) instead of text tiles (140 x 56)
    std::vector<CategoryTile> first;
    std::vector<CategoryTile> second;  // empty: no second row
    // The one row the bar keeps where its room holds one line of tiles: "all" and the way up first, then the chosen
    // category and the level below or beside it; the first row while that level is empty.
    std::vector<CategoryTile> single;
    // A category filter is set (also one that no category has): the grid shows part of the products.
    bool chosen = false;
    // The chosen category has a parent: the way back out of it leads up as well as to all products.
    bool hasUp = false;

    static CategoryBarView build(const std::vector<PosCategoryInfo>& categories, std::optional<int64_t> selected,
                                 bool categoryImages);
    // The form for a room (0: no limit) in which a line of tiles takes line px, rows lie spacing apart.
    CategoryBarForm formFor(int room, int line, int spacing) const;
    // What a menu offers in place of a folded bar: the one row's tiles while a category is chosen (the way out
    // first), else "all" and the top-level categories.
    const std::vector<CategoryTile>& menuTiles() const { return chosen ? single : first; }
    // The colour of a category's colour index; none for 0 and indexes outside 1-11.
    static std::optional<QColor> paletteColor(int64_t index);
};

}  // namespace corvel
