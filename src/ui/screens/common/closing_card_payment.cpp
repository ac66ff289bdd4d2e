#include "ui/screens/common/closing_card_payment.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "l10n/tr_context.h"
#include "ui/controls/dialog_card.h"
#include "ui/controls/navigator.h"
#include "ui/controls/route.h"

namespace corvel {

namespace {

constexpr int kStay = 0;
constexpr int kWait = 1;
constexpr int kCancel = 2;

}  // namespace

QCoro::Task<ClosingCardPayment::Choice> ClosingCardPayment::ask(QWidget* context) {
    Navigator* nav = Navigator::of(context);
    if (nav == nullptr) {
        co_return Choice::stay;
    }
    auto* card = new DialogCard(TrContext::tr(nav, QStringLiteral("terminal.close_title")));
    card->setParent(nav);
    card->setObjectName(QStringLiteral("closingCardPayment"));
    card->setDesignWidth(560);
    auto* text = new QLabel(TrContext::tr(card, QStringLiteral("terminal.close_message")), card);
    text->setObjectName(QStringLiteral("dialogMessage"));
    text->setProperty("role", QStringLiteral("body"));
    text->setWordWrap(true);
    card->body()->addWidget(text);
    QPushButton* cancel =
        card->addButton(ButtonKind::Text, TrContext::tr(card, QStringLiteral("terminal.close_cancel")));
    cancel->setObjectName(QStringLiteral("cancelAtTerminalButton"));
    Buttons::setDanger(cancel, true);
    QPushButton* wait = card->addButton(ButtonKind::Filled, TrContext::tr(card, QStringLiteral("terminal.close_wait")));
    wait->setObjectName(QStringLiteral("waitButton"));
    const auto finish = [card](int result) {
        if (Route* route = Route::of(card)) {
            route->finish(result);
        }
    };
    QObject::connect(cancel, &QPushButton::clicked, card, [finish] { finish(kCancel); });
    QObject::connect(wait, &QPushButton::clicked, card, [finish] { finish(kWait); });
    auto* route = new Route(Route::Kind::Dialog, card, kStay);
    // The safe answer under the cashier's Enter: the customer may be paying right now.
    route->setInitialFocus(wait);
    const QVariant result = co_await nav->push(route);
    switch (result.toInt()) {
        case kWait:
            co_return Choice::waitForAnswer;
        case kCancel:
            co_return Choice::cancelAtTerminal;
        default:
            co_return Choice::stay;
    }
}

}  // namespace corvel
