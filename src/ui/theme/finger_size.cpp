/*
 * Clamping follows scaling, so the touch minimum is in final pixels whatever the zoom.
 */
#include "ui/theme/finger_size.h"

#include <algorithm>

#include "ui/theme/theme.h"

namespace corvel {

int FingerSize::px(const Theme& theme, double designPixels) {
    const int scaled = theme.px(designPixels);
    return theme.inputs.touch ? std::max(scaled, kFingertip) : scaled;
}

}  // namespace corvel
