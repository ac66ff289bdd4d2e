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

// The rows of the category bar for a selection: "all" and the top-level categories, then the way down the tree
// from the selected category.
struct CategoryBarView {
    bool visible = false;   // no category: no bar at all
    bool pictures = false;  // picture tiles (124 x 112) instead of text tiles (140 x 56)
    std::vector<CategoryTile> first;
    std::vector<CategoryTile> second;  // empty: no second row

    static CategoryBarView build(const std::vector<PosCategoryInfo>& categories, std::optional<int64_t> selected,
                                 bool categoryImages);
    // The colour of a category's colour index; none for 0 and indexes outside 1-11.
    static std::optional<QColor> paletteColor(int64_t index);
};

}  // namespace corvel
