#pragma once

#include <QString>
#include <optional>

#include "data/models/payment_method_info.h"

namespace corvel {

// One payment entered at checkout. Mutable: the payment screen edits the amount and a card terminal fills in
// its data.
struct PaymentLine {
    PaymentLine(PaymentMethodInfo paymentMethod, double lineAmount);  // with a fresh uuid

    QString uuid;
    PaymentMethodInfo method;
    double amount = 0;                     // positive for a sale, negative for money given back
    std::optional<QString> terminalRef;    // the receipt reference sent to the card terminal
    std::optional<QString> transactionId;  // "" when an approving terminal gave none
    std::optional<QString> cardType;       // "" when an approving terminal gave none
    bool approved = false;
    // The terminal was asked to take this payment under its reference and has not said since that it ended
    // without money: what became of it is unknown until a status answer tells.
    bool terminalSent = false;
    // How the terminal last ended this payment without money, when it did: the line may be sent again.
    enum class TerminalEnd { none, refused, cancelled };
    TerminalEnd terminalEnd = TerminalEnd::none;

    // The terminal holds this payment (sent, not answered since) or approved it: the money may be or is taken, so
    // the line belongs to its sale until the sale is recorded with it or the terminal says it ended without money.
    bool heldByTerminal() const { return approved || terminalSent; }
};

}  // namespace corvel
