#pragma once

#include <qcoro/qcorotask.h>

class QWidget;

namespace corvel {

// What the window says when it is asked to close while a card payment waits for the terminal's answer: closing
// then would leave the payment open at the terminal. The cashier waits for the answer (the close then waits for
// the sale like any sale under way) or has the payment cancelled at the terminal first.
class ClosingCardPayment {
public:
    enum class Choice { stay, waitForAnswer, cancelAtTerminal };

    // Asks on context's navigator; stay when dismissed (Escape, a click beside the card) or when there is none.
    static QCoro::Task<Choice> ask(QWidget* context);
};

}  // namespace corvel
