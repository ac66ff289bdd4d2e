#include "ui/screens/common/closing_card_payment.h"

#include <QWidget>
#include <utility>

#include "l10n/tr_context.h"
#include "ui/screens/common/close_question.h"

namespace corvel {

QCoro::Task<ClosingCardPayment::Choice> ClosingCardPayment::ask(QWidget* context) {
    // The customer may be paying right now: waiting is the answer under Enter.
    // Named before the wait: this compiler destroys a braced temporary of a co_await's expression twice.
    CloseQuestion::Texts texts{TrContext::tr(context, QStringLiteral("terminal.close_title")),
                               TrContext::tr(context, QStringLiteral("terminal.close_message")),
                               QStringLiteral("terminal.close_cancel"), QStringLiteral("terminal.close_wait")};
    CloseQuestion::Names names{QStringLiteral("closingCardPayment"), QStringLiteral("cancelAtTerminalButton")};
    const CloseQuestion::Answer answer =
        co_await CloseQuestion::ask(context, std::move(texts), std::move(names), 560);
    switch (answer) {
        case CloseQuestion::Answer::wait:
            co_return Choice::waitForAnswer;
        case CloseQuestion::Answer::leave:
            co_return Choice::cancelAtTerminal;
        case CloseQuestion::Answer::stay:
            break;
    }
    co_return Choice::stay;
}

}  // namespace corvel
