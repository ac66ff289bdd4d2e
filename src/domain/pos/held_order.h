#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "core/clock.h"
#include "core/json.h"
#include "data/models/product.h"
#include "domain/pos/cart.h"

namespace corvel {

// A parked copy of a cart that survives as JSON: parked sales and the cart in progress across restarts.
class HeldOrder {
public:
    using ProductLookup = std::function<std::optional<Product>(int64_t productId)>;

    HeldOrder(QString id, QDateTime createdAt, QString label, std::vector<Json> lines, double total,
              std::optional<Json> partner, std::optional<int64_t> pricelistId, std::optional<int64_t> fiscalPositionId,
              bool toInvoice, QString note, std::optional<QString> editUuid, std::optional<QString> editName);

    // The selection, the loyalty state, the reward requests and the reserved sequence are not kept.
    static HeldOrder fromCart(const Cart& cart, const QString& label, double total, const Clock& clock);
    static HeldOrder fromCart(const Cart& cart, const QString& label, double total);

    Json toJson() const;
    // Throws JsonTypeError for a missing or mistyped required member or an unreadable "created_at".
    static HeldOrder fromJson(const Json& map);

    // Appends the lines whose product the lookup still knows and takes over the sale-wide choices; gives the number
    // of lines skipped. Every stored line is checked before the cart changes: a malformed one throws JsonTypeError
    // and leaves the cart as it was.
    int restoreInto(Cart& cart, const ProductLookup& lookup) const;

    std::optional<QString> partnerName() const;
    double itemCount() const;

    const QString& id() const { return m_id; }
    const QDateTime& createdAt() const { return m_createdAt; }
    const QString& label() const { return m_label; }
    const std::vector<Json>& lines() const { return m_lines; }
    double total() const { return m_total; }
    const std::optional<Json>& partner() const { return m_partner; }
    std::optional<int64_t> pricelistId() const { return m_pricelistId; }
    std::optional<int64_t> fiscalPositionId() const { return m_fiscalPositionId; }
    bool toInvoice() const { return m_toInvoice; }
    const QString& note() const { return m_note; }
    const std::optional<QString>& editUuid() const { return m_editUuid; }
    const std::optional<QString>& editName() const { return m_editName; }
    // The sale had rewards when it was parked: they are not kept, and the recall must say so.
    bool rewardsRemoved() const { return m_rewardsRemoved; }
    HeldOrder withRewardsRemoved(bool removed) const {
        HeldOrder copy = *this;
        copy.m_rewardsRemoved = removed;
        return copy;
    }
    // What the sale keeps of its checkout when it was set aside with a card payment the terminal holds (its
    // reserved receipt number and that payment), as the sale controller writes it; none for a plain held sale.
    // Stored as it is and given back at the recall, so the terminal is asked under the same reference.
    const std::optional<Json>& checkout() const { return m_checkout; }
    HeldOrder withCheckout(std::optional<Json> checkout) const {
        HeldOrder copy = *this;
        copy.m_checkout = std::move(checkout);
        return copy;
    }

private:
    QString m_id;
    QDateTime m_createdAt;
    QString m_label;
    std::vector<Json> m_lines;
    double m_total = 0;
    std::optional<Json> m_partner;
    std::optional<int64_t> m_pricelistId;
    std::optional<int64_t> m_fiscalPositionId;
    bool m_toInvoice = false;
    QString m_note;
    std::optional<QString> m_editUuid;
    std::optional<QString> m_editName;
    bool m_rewardsRemoved = false;
    std::optional<Json> m_checkout;
};

}  // namespace corvel
