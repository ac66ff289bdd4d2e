#include "state/pos_state.h"

namespace corvel {

PosState::PosState(std::shared_ptr<Cart> cart)
    : m_cart(std::move(cart)),
      m_totals(std::make_shared<const CartTotals>(CartTotals::empty())),
      m_held(std::make_shared<const std::vector<HeldOrder>>()) {}

PosState PosState::copyWith(Changes changes) const {
    PosState next = *this;
    ++next.m_revision;
    if (changes.busy) {
        next.m_busy = *changes.busy;
    }
    next.m_categoryId = changes.categoryId.applyTo(m_categoryId);
    if (changes.held) {
        next.m_held = std::make_shared<const std::vector<HeldOrder>>(std::move(*changes.held));
    }
    if (!changes.lastSale.keeps()) {
        std::optional<LastSale> sale = changes.lastSale.applyTo(std::nullopt);
        next.m_lastSale = sale ? std::make_shared<const LastSale>(std::move(*sale)) : nullptr;
    }
    if (!changes.message.keeps()) {
        std::optional<PosMessage> message = changes.message.applyTo(std::nullopt);
        next.m_message = message ? std::make_shared<const PosMessage>(std::move(*message)) : nullptr;
    }
    if (changes.query) {
        next.m_query = std::move(*changes.query);
    }
    if (changes.totals) {
        next.m_totals = std::move(changes.totals);
    }
    return next;
}

}  // namespace corvel
