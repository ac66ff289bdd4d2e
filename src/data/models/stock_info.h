#pragma once

#include <QDateTime>
#include <cstdint>

namespace corvel {

// One product's stock at the point of sale, as fetched from the server or read back from the local cache.
struct StockInfo {
    int64_t productId = 0;
    double qtyAvailable = 0.0;
    double virtualAvailable = 0.0;
    double freeQty = 0.0;
    QDateTime updatedAt;
};

}  // namespace corvel
