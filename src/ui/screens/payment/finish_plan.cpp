/*
 * Maps the outcome of a checkout to the next step and, separately, the print settings to a kind of
 * document. Both are pure functions of their arguments, where the order of the tests sets the
 * priority.
 */
#include "ui/screens/payment/finish_plan.h"

namespace corvel {

FinishPlan::Step FinishPlan::step(SaleState state, const std::optional<AppException>& error, bool askDocType,
                                  bool hasReceipt, RecordedBefore recordedBefore) {
    switch (state) {
        case SaleState::confirmed:
        case SaleState::pendingOffline:
            // recordedBefore counts only for a confirmed sale; one pending offline goes straight
            // on to the choice of document.
            if (state == SaleState::confirmed && recordedBefore == RecordedBefore::anotherCopy) {
                return Step::moneyToGiveBack;
            }
            // The page says the server's record stands and what of this payment goes back.
            if (askDocType || (state == SaleState::confirmed && recordedBefore == RecordedBefore::thisSale)) {
                return Step::receiptScreen;
            }
            return hasReceipt ? Step::document : Step::nothing;
        case SaleState::unconfirmed:
            return Step::receiptScreen;
        case SaleState::rejected:
            break;
    }
    // A refusal without an error or without an API code gives an empty string, which matches
    // neither test below and ends as refused.
    const QString code = error ? error->apiCode().value_or(QString()) : QString();
    if (code == QLatin1String("TOTAL_MISMATCH")) {
        return Step::pricesChanged;
    }
    if (code.startsWith(QLatin1String("LOYALTY_"))) {
        return Step::loyaltyRefused;
    }
    return Step::refused;
}

FinishPlan::Document FinishPlan::document(bool templatePreview, bool templateAutoPrint, bool configAutoPrint) {
    // Preview wins over both auto-print settings; after that either one of them is enough to
    // print.
    if (templatePreview) {
        return Document::preview;
    }
    if (templateAutoPrint || configAutoPrint) {
        return Document::print;
    }
    return Document::slipsOnly;
}

}  // namespace corvel
