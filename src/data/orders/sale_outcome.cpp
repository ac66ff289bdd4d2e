/*
 * Turns a sale's state into fixed text, one case for each enumerator.
 */
#include "data/orders/sale_outcome.h"

namespace corvel {

QString toString(SaleState state) {
    switch (state) {
        case SaleState::confirmed:
            return QStringLiteral("SaleState.confirmed");
        case SaleState::pendingOffline:
            return QStringLiteral("SaleState.pendingOffline");
        case SaleState::unconfirmed:
            return QStringLiteral("SaleState.unconfirmed");
        case SaleState::rejected:
            return QStringLiteral("SaleState.rejected");
    }
    // Only a value outside the enumerators gets here; with no default above, compilers can warn
    // about a missed one.
    return QStringLiteral("SaleState.unknown");
}

}  // namespace corvel
