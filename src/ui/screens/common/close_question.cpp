/*
 * Asks in a dialog whether to stay, wait or leave, and hands the answer to the awaiting coroutine.
 * Each button finishes the card's route with its own number, which resumes ask() and is turned
 * back into an Answer.
 */
#include "ui/screens/common/close_question.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "l10n/tr_context.h"
#include "ui/controls/dialog_card.h"
#include "ui/controls/navigator.h"
#include "ui/controls/route.h"

namespace corvel {

namespace {

// Also what an empty QVariant converts to, so a route that ends without a value reads as stay.
constexpr int kStay = 0;
constexpr int kWait = 1;
constexpr int kLeave = 2;

}  // namespace

// Without a navigator nothing is asked and the answer is stay. The coroutine keeps its own copies
// of texts and names, and reads context only before it suspends.
QCoro::Task<CloseQuestion::Answer> CloseQuestion::ask(QWidget* context, Texts texts, Names names, int designWidth) {
    Navigator* nav = Navigator::of(context);
    if (nav == nullptr) {
        co_return Answer::stay;
    }
    auto* card = new DialogCard(texts.title);
    card->setParent(nav);
    card->setObjectName(names.card);
    card->setDesignWidth(designWidth);
    auto* text = new QLabel(texts.message, card);
    text->setObjectName(QStringLiteral("dialogMessage"));
    text->setProperty("role", QStringLiteral("body"));
    text->setWordWrap(true);
    card->body()->addWidget(text);
    QPushButton* leave = card->addButton(ButtonKind::Text, TrContext::tr(card, texts.leaveKey));
    leave->setObjectName(names.leave);
    Buttons::setDanger(leave, true);
    QPushButton* wait = card->addButton(ButtonKind::Filled, TrContext::tr(card, texts.waitKey));
    wait->setObjectName(QStringLiteral("waitButton"));
    // The route is looked up at the click, since it is created only further down.
    const auto finish = [card](int result) {
        if (Route* route = Route::of(card)) {
            route->finish(result);
        }
    };
    QObject::connect(leave, &QPushButton::clicked, card, [finish] { finish(kLeave); });
    QObject::connect(wait, &QPushButton::clicked, card, [finish] { finish(kWait); });
    auto* route = new Route(Route::Kind::Dialog, card, kStay);
    // The safe answer under the cashier's Enter: nothing is cut short by waiting.
    route->setInitialFocus(wait);
    // Past this point only the result is used, not the card or the route.
    const QVariant result = co_await nav->push(route);
    switch (result.toInt()) {
        case kWait:
            co_return Answer::wait;
        case kLeave:
            co_return Answer::leave;
        default:
            co_return Answer::stay;
    }
}

}  // namespace corvel
