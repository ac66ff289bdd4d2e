/*
 * Translates row positions into badges and key presses into row positions, keeping no state.
 */
#include "ui/screens/pos/held_orders_view.h"

namespace corvel {

QString HeldOrdersView::badge(int index) {
    return index < kNumbered ? QString::number(index + 1) : QStringLiteral("•");
}

std::optional<int> HeldOrdersView::rowForKey(const QString& text, bool enter, int count) {
    if (enter) {
        return count > 0 ? std::optional<int>(count - 1) : std::nullopt;
    }
    if (text.size() != 1 || text[0] < QLatin1Char('1') || text[0] > QLatin1Char('9')) {
        return std::nullopt;
    }
    // '1' gives 0 and '9' gives 8; with three rows, '4' gives 3 and names none.
    const int index = text[0].unicode() - u'1';
    return index < count ? std::optional<int>(index) : std::nullopt;
}

}  // namespace corvel
