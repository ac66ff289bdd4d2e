/*
 * Scans the point of sale's payment methods from front to back and returns the first match by
 * value, or nullopt when none fits, so a caller has to handle a missing method.
 */
#include "ui/screens/pos/quick_methods.h"

namespace corvel {

std::optional<PaymentMethodInfo> QuickMethods::cashMethodOf(const PosBootstrap& boot) {
    for (const PaymentMethodInfo& method : boot.paymentMethods()) {
        if (method.supported() && method.isCash()) {
            return method;
        }
    }
    return std::nullopt;
}

std::optional<PaymentMethodInfo> QuickMethods::cardMethodOf(const PosBootstrap& boot) {
    for (const PaymentMethodInfo& method : boot.paymentMethods()) {
        if (method.supported() && !method.isCash() && method.type() != QLatin1String("pay_later")) {
            return method;
        }
    }
    return std::nullopt;
}

}  // namespace corvel
