/*
 * Shows a card as a dialog route and suspends the caller until that route completes, normally
 * through finishCard() called from the card's own buttons.
 */
#include "ui/screens/backoffice/card_route.h"

#include "ui/controls/dialog_card.h"
#include "ui/controls/navigator.h"
#include "ui/controls/route.h"

namespace corvel {

QCoro::Task<QVariant> openCard(QWidget* context, DialogCard* card, QWidget* initialFocus, QVariant cancelResult,
                               std::function<void(Route*)> configure) {
    Navigator* nav = Navigator::of(context);
    // No route will take the card over, so it is deleted here; configure is not called.
    if (nav == nullptr) {
        delete card;
        co_return cancelResult;
    }
    auto* route = new Route(Route::Kind::Dialog, card, cancelResult);
    route->setInitialFocus(initialFocus);
    if (configure) {
        configure(route);
    }
    const QVariant result = co_await nav->push(route);
    co_return result;
}

void finishCard(const QWidget* card, const QVariant& result) {
    // A card that is not on a route is left alone.
    if (Route* route = Route::of(card)) {
        route->finish(result);
    }
}

}  // namespace corvel
