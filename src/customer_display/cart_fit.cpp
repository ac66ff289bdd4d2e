/*
 * Scales by height over 720: 600 gives about 0.83, 480 is held at 0.7.
 */
#include "customer_display/cart_fit.h"

#include <algorithm>

namespace corvel {

double CartFit::scale(int panelHeight) {
    if (panelHeight <= 0) {
        return 1.0;
    }
    return std::clamp(static_cast<double>(panelHeight) / kFullHeight, kLeast, 1.0);
}

}  // namespace corvel
