/*
 * Divides a row of pixels between two keys; the five-argument overload only picks which least
 * widths the other one works with.
 */
#include "ui/screens/pos/pay_keys_share.h"

#include <algorithm>

namespace corvel {

PayKeysShare::Widths PayKeysShare::share(int row, int cashLeast, int cardLeast) {
    Widths out;
    out.cash = std::max(0, row) * 3 / 5;
    out.card = std::max(0, row) - out.cash;
    const auto lend = [](int& from, int fromLeast, int& to, int toLeast) {
        const int given = std::min(std::max(0, toLeast - to), std::max(0, from - fromLeast));
        from -= given;
        to += given;
    };
    // share(500, 100, 250) starts at 300 and 200, then cash lends 50 and both get 250. A key that
    // just borrowed holds no more than its least, so the second call takes nothing back.
    lend(out.cash, cashLeast, out.card, cardLeast);
    lend(out.card, cardLeast, out.cash, cashLeast);
    return out;
}

PayKeysShare::Widths PayKeysShare::share(int row, int cashLeast, int cardLeast, int cashFull, int cardFull) {
    if (cashFull + cardFull <= row) {
        return share(row, cashFull, cardFull);
    }
    return share(row, cashLeast, cardLeast);
}

}  // namespace corvel
