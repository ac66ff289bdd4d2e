#pragma once

#include <QString>
#include <optional>

#include "core/app_exception.h"
#include "data/orders/sale_outcome.h"

namespace corvel {

// What follows a checkout, decided from the outcome and the settings alone, so the rules are checked without a
// screen. Which document comes out (preview, print or slips) needs the default document type's template; the
// plan says whether it must be read.
struct FinishPlan {
    enum class Step {
        receiptScreen,    // the cashier chooses the document, settles an unconfirmed sale, or reads that the sale
                          // was recorded before this payment
        moneyToGiveBack,  // the order was paid by another copy: nothing prints, the cashier gives the money back
        nothing,          // no receipt to print
        document,         // preview, print or slips: see documentStep once the template is read
        pricesChanged,    // refused with TOTAL_MISMATCH: synchronise, then say that prices changed
        loyaltyRefused,   // refused for a loyalty reason: fetch the balance again, then the error's text
        refused,          // any other refusal
    };
    enum class Document { preview, print, slipsOnly };

    static Step step(SaleState state, const std::optional<AppException>& error, bool askDocType, bool hasReceipt,
                     RecordedBefore recordedBefore);
    static Document document(bool templatePreview, bool templateAutoPrint, bool configAutoPrint);
    // The sale is done on every path but a refusal.
    static bool done(SaleState state) { return state != SaleState::rejected; }
};

}  // namespace corvel
