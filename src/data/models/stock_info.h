#pragma once

#include <QDateTime>
#include <QHash>
#include <cstdint>

namespace corvel {

// The stock of one product at one point of sale, as fetched at `updatedAt`.
class StockInfo {
public:
    StockInfo(int64_t productId, double qtyAvailable, double virtualAvailable, double freeQty, QDateTime updatedAt)
        : m_productId(productId),
          m_qtyAvailable(qtyAvailable),
          m_virtualAvailable(virtualAvailable),
          m_freeQty(freeQty),
          m_updatedAt(std::move(updatedAt)) {}

    int64_t productId() const { return m_productId; }
    double qtyAvailable() const { return m_qtyAvailable; }
    double virtualAvailable() const { return m_virtualAvailable; }
    double freeQty() const { return m_freeQty; }
    const QDateTime& updatedAt() const { return m_updatedAt; }

private:
    int64_t m_productId;
    double m_qtyAvailable;
    double m_virtualAvailable;
    double m_freeQty;
    QDateTime m_updatedAt;
};

// The stock of a point of sale's products by product id. A hash: a large shop's table is read at every start, and
// a map would allocate a node for each product.
using StockTable = QHash<int64_t, StockInfo>;

}  // namespace corvel
