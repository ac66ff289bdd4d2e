/*
 * Turns the flat list of categories and the chosen id into the rows of tiles the category bar
 * shows, and picks the form that fits a given height. build() links categories through their
 * parent ids, fills the first row with the top level and the second with the level around the
 * choice, then arranges the same level as a single row for short screens. formFor() later reads
 * only what build() left in the view.
 */
#include "ui/screens/pos/category_bar_model.h"

#include <algorithm>
#include <array>
#include <map>
#include <set>

namespace corvel {

namespace {

using Categories = std::vector<const PosCategoryInfo*>;

void order(Categories& list) {
    // The sort is stable, so categories with equal sequence and name keep the order they came in.
    std::stable_sort(list.begin(), list.end(), [](const PosCategoryInfo* a, const PosCategoryInfo* b) {
        if (a->sequence() != b->sequence()) {
            return a->sequence() < b->sequence();
        }
        return a->name() < b->name();
    });
}

}  // namespace

std::optional<QColor> CategoryBarView::paletteColor(int64_t index) {
    static constexpr std::array<QRgb, 11> palette = {0xFFF06050, 0xFFF4A460, 0xFFF7CD1F, 0xFF6CC1ED,
                                                     0xFF814968, 0xFFEB7E7F, 0xFF2C8397, 0xFF475577,
                                                     0xFFD6145F, 0xFF30C381, 0xFF9365B8};
    // Indexes count from 1, so 1 takes the first colour. Anything outside 1 to 11, 0 included, has
    // no colour, and the tile is painted without a tint.
    if (index < 1 || index > 11) {
        return std::nullopt;
    }
    return QColor::fromRgba(palette[static_cast<size_t>(index - 1)]);
}

CategoryBarView CategoryBarView::build(const std::vector<PosCategoryInfo>& categories, std::optional<int64_t> selected,
                                       bool categoryImages) {
    CategoryBarView view;
    if (categories.empty()) {
        return view;
    }
    view.visible = true;
    // The pointers lead into the caller's list and are used only during this call; the view gets
    // copies. For a repeated id the first category is kept.
    std::map<int64_t, const PosCategoryInfo*> byId;
    for (const PosCategoryInfo& category : categories) {
        byId.emplace(category.id(), &category);
    }
    auto parentOf = [&](const PosCategoryInfo& category) -> const PosCategoryInfo* {
        const std::optional<int64_t> parent = category.parentId();
        const auto found = parent ? byId.find(*parent) : byId.end();
        // A parent id that is not in the list counts as no parent, so such a category moves to the
        // top level instead of vanishing.
        return found == byId.end() ? nullptr : found->second;
    };
    auto childrenOf = [&](int64_t id) {
        Categories children;
        for (const PosCategoryInfo& category : categories) {
            if (category.parentId() == id) {
                children.push_back(&category);
            }
        }
        order(children);
        return children;
    };

    // One image is enough to make picture tiles of them all. This must be set before tile() is
    // used, as tile() reads it.
    view.pictures = categoryImages && std::any_of(categories.begin(), categories.end(),
                                                  [](const PosCategoryInfo& c) { return c.image().has_value(); });
    const auto tile = [&](const PosCategoryInfo& category, bool isSelected) {
        CategoryTile t;
        t.target = category.id();
        t.label = category.name();
        t.color = paletteColor(category.color());
        t.selected = isSelected;
        if (view.pictures) {
            t.image = category.image();
        }
        return t;
    };

    const auto found = selected ? byId.find(*selected) : byId.end();
    // An id that is not in the list leaves current null: no category is marked, yet chosen stays
    // true below, so the bar still offers "all" as the way out.
    const PosCategoryInfo* current = found == byId.end() ? nullptr : found->second;
    const PosCategoryInfo* parent = current ? parentOf(*current) : nullptr;
    const PosCategoryInfo* top = current;
    // A server should never send a loop of parents; one would otherwise never end here.
    std::set<int64_t> seen;
    while (top && seen.insert(top->id()).second) {
        const PosCategoryInfo* up = parentOf(*top);
        if (!up) {
            break;
        }
        top = up;
    }

    CategoryTile all;
    all.kind = CategoryTile::Kind::all;
    all.selected = !selected.has_value();
    view.first.push_back(all);
    view.chosen = selected.has_value();
    Categories topLevel;
    for (const PosCategoryInfo& category : categories) {
        if (!parentOf(category)) {
            topLevel.push_back(&category);
        }
    }
    order(topLevel);
    for (const PosCategoryInfo* category : topLevel) {
        // The first row marks the top ancestor, not the choice itself: with Drinks > Hot > Tea and
        // Tea chosen, Drinks is marked.
        view.first.push_back(tile(*category, category == top));
    }

    view.single = view.first;
    if (!current) {
        return view;
    }
    Categories second = childrenOf(current->id());
    // A category without children shows its siblings, itself among them, so the cashier can move
    // sideways. One at the top level has no second row.
    if (second.empty() && parent) {
        second = childrenOf(parent->id());
    }
    if (second.empty()) {
        return view;
    }
    view.hasUp = parent != nullptr;
    if (parent) {
        CategoryTile up;
        up.kind = CategoryTile::Kind::up;
        up.target = parent->id();
        up.label = parent->name();
        view.second.push_back(up);
    }
    for (const PosCategoryInfo* category : second) {
        // Marks a tile only when siblings are listed; among its children the chosen category does
        // not appear.
        view.second.push_back(tile(*category, category->id() == current->id()));
    }
    // One row, whose first line is what a short bar shows: the way out first, then the chosen category, then where
    // the cashier may go from it (its children, or its siblings).
    view.single = {view.first.front()};
    if (parent) {
        // The way up was put first in the second row above. With Hot chosen under Drinks beside
        // Cold, and Hot without children, the single row reads: all, up to Drinks, Hot, Cold.
        view.single.push_back(view.second.front());
    }
    view.single.push_back(tile(*current, true));
    for (const PosCategoryInfo* category : second) {
        if (category->id() != current->id()) {
            view.single.push_back(tile(*category, false));
        }
    }
    return view;
}

CategoryBarForm CategoryBarView::formFor(int room, int line, int spacing) const {
    const bool twoRows = !second.empty();
    // For a line of 58 and a spacing of 6, two rows need 122. From 58 to 121 they become one row,
    // and below 58 the strip if something is chosen, or nothing. A room of 0 or less sets no
    // limit.
    if (room <= 0 || (twoRows && 2 * line + spacing <= room)) {
        return twoRows ? CategoryBarForm::twoRows : CategoryBarForm::oneRow;
    }
    if (line <= room) {
        return CategoryBarForm::oneRow;
    }
    return chosen ? CategoryBarForm::strip : CategoryBarForm::folded;
}

}  // namespace corvel
