#pragma once

#include <qcoro/qcorotask.h>

#include <QWidget>
#include <optional>

#include "domain/pos/payment_line.h"
#include "ui/screens/payment/terminal_flow.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace corvel {

class AppContext;
class DialogCard;
class TerminalDialog;

// The module's card-terminal calls for the line's method on the current point of sale.
TerminalPort terminalPortFor(AppContext& app, const PaymentMethodInfo& method);

// What one run on the terminal made of a line: the line as it ended (the reference, and on approval the
// transaction id and card type) and whether it was approved.
struct TerminalOutcome {
    PaymentLine line;
    bool approved = false;
};

// Runs one card payment on the terminal in a modal dialog that a tap outside does not close. The line is taken
// and given back by value: the screen that asked may be gone when the terminal answers.
QCoro::Task<TerminalOutcome> runTerminalPayment(QWidget* context, AppContext& app, PaymentLine line,
                                                TerminalTimings timings = TerminalTimings());

// The dialog's card, headed by the method's name.
DialogCard* makeTerminalCard(const QString& methodName);
// The dialog's content in card: in a short window (a small till at a large zoom) the amount and the phase's words
// scroll above the phase's keys, which the card keeps whole in its own row.
TerminalDialog* addTerminalDialog(DialogCard* card, TerminalFlow& flow, QString amountText);

// The dialog's content: the amount, the phase, the details and the buttons of the phase.
class TerminalDialog : public QWidget {
    Q_OBJECT
public:
    TerminalDialog(TerminalFlow& flow, QString amountText, QWidget* parent = nullptr);

    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* giveUpButton() const { return m_giveUp; }
    QPushButton* checkAgainButton() const { return m_checkAgain; }
    QPushButton* okButton() const { return m_ok; }
    // The row of the phase's buttons, under the rest; a dialog card takes it into its own row of keys, so that the
    // keys stay in view while the rest scrolls in a short window.
    QWidget* keyRow() const { return m_keys; }
    QString phaseText() const;

private:
    void refresh();
    void focusPhaseButton();

    TerminalFlow& m_flow;
    QLabel* m_icon;
    QLabel* m_phase;
    QLabel* m_detail;
    QProgressBar* m_progress;
    QLabel* m_elapsed;
    QLabel* m_network;
    QLabel* m_noAnswerHelp;
    QPushButton* m_cancel;
    QPushButton* m_giveUp;
    QPushButton* m_checkAgain;
    QPushButton* m_ok;
    QWidget* m_keys;
    QTimer m_tick;
    std::optional<TerminalFlow::Phase> m_shownPhase;
};

}  // namespace corvel
