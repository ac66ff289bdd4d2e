#pragma once

#include <vector>

namespace corvel {

// How the sale screen's products column keeps a whole row of tiles in a short window (a large zoom, the cart's rows
// lent to it): the category bar takes at most half of what it shares with the grid, less whenever that would leave
// the grid under its least row, and folds away when not even a line of its tiles fits; the tiles are as tall as
// their width asks while the grid has the room, else as tall as the grid, never lower than their least form: the
// name on two lines, the code, the price and a strip of picture that holds the stock chip and the in-cart badge.
class ProductColumnPlan {
public:
    // The most the category bar may take of the height it shares with the grid (the gaps around them taken off);
    // 0, the bar's "no limit", only while the column has no height yet.
    static int categoryRoom(int shared, int leastRow);
    // The height of a row of tiles (the spacing around a tile included): full as the tile's width gives it, least
    // for the tile's least form, room the grid's height.
    static int rowHeight(int full, int least, int room);
    // Which of the search field's hints it shows, longest and most telling first (their widths): the first that
    // fits the field's room whole, else the last.
    static int searchHint(const std::vector<int>& widths, int room);
};

}  // namespace corvel
