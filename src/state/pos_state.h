#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "domain/pos/cart.h"
#include "domain/pos/cart_totals.h"
#include "domain/pos/held_order.h"
#include "state/field_change.h"
#include "state/last_sale.h"
#include "state/pos_message.h"

namespace corvel {

// The sale in progress as the sale screen and its panels read it. Immutable except for the cart, which is the one
// cart of the sale controller, edited in place and carried by every copy: a new copy is what tells readers that
// something changed. Totals, held sales, the last-sale card and the message are shared between copies.
class PosState {
public:
    // The arguments of copyWith; a field left empty keeps its value. FieldChange fields can also be cleared.
    struct Changes {
        std::optional<bool> busy = {};
        FieldChange<int64_t> categoryId = {};
        std::optional<std::vector<HeldOrder>> held = {};
        FieldChange<LastSale> lastSale = {};
        // A set message is a new object even when its text equals the previous one.
        FieldChange<PosMessage> message = {};
        std::optional<QString> query = {};
        std::shared_ptr<const CartTotals> totals = {};
    };

    explicit PosState(std::shared_ptr<Cart> cart);

    // Every copy has a revision one above its source.
    PosState copyWith(Changes changes) const;

    const Cart& cart() const { return *m_cart; }
    const CartTotals& totals() const { return *m_totals; }
    const QString& query() const { return m_query; }
    std::optional<int64_t> categoryId() const { return m_categoryId; }
    // Null when no notice was raised yet; compare pointers to tell a new notice.
    const std::shared_ptr<const PosMessage>& message() const { return m_message; }
    // Oldest first.
    const std::vector<HeldOrder>& held() const { return *m_held; }
    const LastSale* lastSale() const { return m_lastSale.get(); }
    bool busy() const { return m_busy; }
    int64_t revision() const { return m_revision; }

private:
    std::shared_ptr<Cart> m_cart;
    std::shared_ptr<const CartTotals> m_totals;
    QString m_query;
    std::optional<int64_t> m_categoryId;
    std::shared_ptr<const PosMessage> m_message;
    std::shared_ptr<const std::vector<HeldOrder>> m_held;
    std::shared_ptr<const LastSale> m_lastSale;
    bool m_busy = false;
    int64_t m_revision = 0;
};

}  // namespace corvel
