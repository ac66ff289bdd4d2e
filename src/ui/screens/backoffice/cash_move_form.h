#pragma once

#include <QString>
#include <optional>

namespace corvel {

// A cash move as typed: a positive amount and a reason.
struct CashMoveForm {
    double amount = 0;
    QString reason;  // trimmed

    // None ("cash.err_invalid") unless the amount reads as a number above 0 and the reason is not blank.
    static std::optional<CashMoveForm> read(const QString& amountText, const QString& reasonText);
};

}  // namespace corvel
