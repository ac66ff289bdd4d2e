#include "customer_display/monitor_info.h"

#include <cmath>

namespace corvel {

QString MonitorInfo::resolution() const {
    // Halves away from zero, which std::llround does; these are pixel counts, not amounts.
    return QString::number(std::llround(size.width())) + QLatin1Char('x') +
           QString::number(std::llround(size.height()));
}

}  // namespace corvel
