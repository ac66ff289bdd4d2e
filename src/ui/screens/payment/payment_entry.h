#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "data/models/payment_method_info.h"
#include "domain/pos/payment_check.h"
#include "domain/pos/payment_line.h"

namespace corvel {

class PosBootstrap;

// The payment lines of the payment screen and the amount being typed, without widgets. The check of the lines
// (due, paid, remaining, change, error) is the sale controller's; the entry asks it through `Checker` and reads
// the cart's two dues through `Dues`, so it always works on the cart as it is now.
class PaymentEntry {
public:
    using Checker = std::function<PaymentCheck(const std::vector<PaymentLine>& lines)>;
    struct Dues {
        double cash = 0;
        double other = 0;
    };
    using DueReader = std::function<Dues()>;

    PaymentEntry(std::vector<PaymentMethodInfo> offered, Checker checker, DueReader dues);

    // The bootstrap's methods in the server's order, leaving out those it marks unsupported.
    static std::vector<PaymentMethodInfo> offeredMethods(const PosBootstrap& bootstrap);

    // The first line: the preferred method when it is offered, else the first cash method, else the first one.
    // Card payments the sale kept from the terminal come back first, as they were; the preferred method is then
    // selected or added for the rest.
    void open(const std::optional<PaymentMethodInfo>& preferred, const std::vector<PaymentLine>& kept = {});
    // The line of that method: selected when it exists, else added with what is left to pay. The untouched first
    // line is replaced instead when another method is chosen.
    void addMethod(const PaymentMethodInfo& method);
    // F1 to F8: false when no method sits at that position.
    bool addMethodAt(int index);

    void select(const QString& uuid);
    // A line approved by the terminal, or sent to it and not answered since, is the terminal's: it is neither removed,
    // replaced nor changed here (its removal cancels it at the terminal first).
    static bool removable(const PaymentLine& line) { return !line.heldByTerminal(); }
    void remove(const QString& uuid);
    void removeSelected();
    // The selected line takes the amount typed (0 when it does not read as a number); nothing on a line the terminal
    // holds.
    void setInput(const QString& text);
    // The selected line's amount plus what is left to pay.
    void exact();
    void quickCash(double amount);

    // A character typed on the hardware keyboard: digits, "." and ","; false when not handled.
    bool typeChar(QChar c);
    void backspace();

    // A line changed elsewhere (the card terminal writes its outcome on a copy).
    void update(const PaymentLine& line);

    PaymentCheck check() const { return m_checker(m_lines); }
    const std::vector<PaymentMethodInfo>& offered() const { return m_offered; }
    const std::vector<PaymentLine>& lines() const { return m_lines; }
    const std::optional<QString>& selected() const { return m_selected; }
    const PaymentLine* selectedLine() const;
    const QString& typed() const { return m_typed; }
    const std::optional<QString>& automaticLine() const { return m_automatic; }
    bool hasApprovedCard() const;
    // The text key of a card line's state at the terminal: to be sent on validation, sent (asking is true while the
    // screen waits for the terminal's answer), unknown, approved, refused or cancelled. None for other methods.
    static std::optional<QString> terminalStateKey(const PaymentLine& line, bool asking);

    // "0." reads as 0; anything that is not a plain decimal number reads as 0 too.
    static double readAmount(const QString& text);

private:
    PaymentLine* find(const QString& uuid);
    void selectLast();

    std::vector<PaymentMethodInfo> m_offered;
    Checker m_checker;
    DueReader m_dues;
    std::vector<PaymentLine> m_lines;
    std::optional<QString> m_selected;
    QString m_typed;
    std::optional<QString> m_automatic;
};

}  // namespace corvel
