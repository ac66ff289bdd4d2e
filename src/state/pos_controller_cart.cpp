// Cart editing: products, quantities, prices, discounts, notes, the selection and the customer.

#include <algorithm>
#include <cmath>
#include <set>

#include "core/fmt.h"
#include "core/text_limits.h"
#include "state/app_context.h"
#include "state/app_controller.h"
#include "state/pos_controller.h"
#include "state/settings_controller.h"

namespace corvel {

namespace {

// Quantities are typed with at most three decimals: a remainder within rounding noise of 0 is not a shortage.
constexpr double kStockTolerance = 1e-9;

// A name of the catalogue's own language keeps its order inside a sentence of the other direction.
TextParams productParam(const Product& product) {
    return {{QStringLiteral("product"), Fmt::isolated(product.name())}};
}

}  // namespace

// Both overloads share the const search, and the cast only restores the mutability this non-const
// method already has. The pointer leads into the cart's vector, so adding or removing lines can
// leave it dangling.
CartLine* PosController::line(const QString& uuid) {
    return const_cast<CartLine*>(std::as_const(*this).line(uuid));
}

const CartLine* PosController::line(const QString& uuid) const {
    const auto found =
        std::find_if(m_cart->lines.begin(), m_cart->lines.end(), [&](const CartLine& l) { return l.uuid == uuid; });
    return found == m_cart->lines.end() ? nullptr : &*found;
}

// Returns true when the sale is refused, after telling the cashier why. Callers test the numbers
// first, so a non-finite quantity or price is dropped without this message.
bool PosController::sellingRefused() {
    if (_app().canSell()) {
        return false;
    }
    _say(QStringLiteral("pos.msg_no_session"), {}, true);
    return true;
}

// Sums over the lines because one product may sit on several when merging is off. Return lines
// count negatively: 3 and -1 give 2.
double PosController::cartQty(int64_t productId) const {
    double qty = 0;
    for (const CartLine& l : m_cart->lines) {
        if (l.product.id() == productId) {
            qty += l.qty;
        }
    }
    return qty;
}

// False means the cart was left as it was; true means a line was added or merged, even if a stock
// warning goes with it.
bool PosController::addProduct(const Product& product, double qty) {
    if (!std::isfinite(qty) || sellingRefused()) {
        return false;
    }
    if (m_state.lastSale()) {
        publish({.lastSale = std::nullopt});
    }
    std::optional<PosMessage> notice;
    if (product.isStorable() && qty > 0) {
        const StockTable& stock = _app().stock();
        const auto found = stock.constFind(product.id());
        // With 5 available and 3 in the cart, adding 2 leaves 0 and passes, while adding 3 leaves
        // -1 and is short. In doubles 0.3 - 0.1 - 0.2 falls just below 0, which the tolerance
        // absorbs. A product absent from the stock table is not checked.
        if (found != stock.constEnd() && found->qtyAvailable() - cartQty(product.id()) - qty < -kStockTolerance) {
            // Blocking takes precedence and returns before the cart is touched. The warning is
            // only kept here and handed to the recompute once the product is in; with both
            // settings off the shortage passes silently.
            if (_settings().blockOutOfStock()) {
                _say(QStringLiteral("pos.msg_out_of_stock_blocked"), productParam(product), true);
                return false;
            }
            if (_settings().lowStockWarning()) {
                notice = PosMessage{QStringLiteral("pos.msg_low_stock"), productParam(product), true};
            }
        }
    }
    m_cart->add(product, _settings().mergeIdenticalLines(), qty);
    _recompute(std::move(notice));
    return true;
}

// Appends a line of its own whatever the merge setting, since price and name belong to this entry
// alone, and does no stock check.
bool PosController::addOpenPrice(const Product& product, const QString& name, double price, double qty) {
    if (!std::isfinite(price) || !std::isfinite(qty) || sellingRefused()) {
        return false;
    }
    if (m_state.lastSale()) {
        publish({.lastSale = std::nullopt});
    }
    const QString trimmed = name.trimmed();
    CartLineOptions options;
    options.manualPrice = price;
    if (!trimmed.isEmpty()) {
        options.customName = trimmed;
    }
    m_cart->lines.emplace_back(product, qty, std::move(options));
    // The line went straight into the vector, bypassing the cart's add, so the selection has to be
    // set here.
    m_cart->selectedUuid = m_cart->lines.back().uuid;
    _recompute();
    return true;
}

void PosController::setQty(const QString& uuid, double qty) {
    if (!std::isfinite(qty)) {
        return;
    }
    // The log must see the totals from before the change; after the recompute the old figures of
    // the line are gone.
    m_deleted.watch(m_state.totals(), uuid);
    m_cart->setQty(uuid, qty);
    _recompute();
    // Looked up again rather than kept from before, because the cart's setQty may have dropped the
    // line.
    m_deleted.changed(line(uuid) == nullptr);
}

void PosController::increment(const QString& uuid, double delta) {
    if (const CartLine* found = line(uuid)) {
        // Going through setQty keeps the finite check, the deletion log and the recompute in one
        // place.
        setQty(uuid, found->qty + delta);
    }
}

void PosController::removeLine(const QString& uuid) {
    m_deleted.watch(m_state.totals(), uuid);
    m_cart->remove(uuid);
    _recompute();
    m_deleted.changed(true);
}

void PosController::toggleReturn(const QString& uuid) {
    CartLine* found = line(uuid);
    if (!found) {
        return;
    }
    // The log stops watching this line before its sign flips. Toggling twice restores the
    // quantity: 2, then -2, then 2.
    m_deleted.forget(uuid);
    found->qty = -found->qty;
    _recompute();
}

void PosController::setPrice(const QString& uuid, std::optional<double> price) {
    if (!canChangePrice()) {
        say(QStringLiteral("pos.msg_price_not_allowed"));
        return;
    }
    // A price of 0 is kept as a manual price; an absent one clears it just as a negative one does.
    if (CartLine* found = line(uuid)) {
        // A negative (or unreadable) price gives the line back to the pricelist.
        found->manualPrice = price && std::isfinite(*price) && *price >= 0 ? price : std::nullopt;
    }
    _recompute();
}

void PosController::setDiscount(const QString& uuid, double percent) {
    if (!canDiscount()) {
        say(QStringLiteral("pos.msg_discount_not_allowed"));
        return;
    }
    CartLine* found = line(uuid);
    // NaN needs its own test because it fails every comparison and would pass through the clamp.
    // Infinity is harmlessly limited: it becomes 100, as 120 does, and -5 becomes 0.
    if (found && !std::isnan(percent)) {
        found->discount = std::clamp(percent, 0.0, 100.0);
    }
    _recompute();
}

void PosController::setNote(const QString& uuid, const QString& text) {
    if (CartLine* found = line(uuid)) {
        // Capped here as well as in the dialog: the note is printed under the line on every receipt.
        found->customerNote = TextLimits::cappedNote(text, TextLimits::kLineNote);
    }
    _recompute();
}

void PosController::selectLine(const QString& uuid) {
    m_cart->selectedUuid = uuid;
    m_userSelectedLine = true;
    // An empty publish is enough, as the selection changes no price.
    publish({});
}

void PosController::selectRelative(int delta) {
    const std::vector<CartLine>& lines = m_cart->lines;
    if (lines.empty()) {
        return;
    }
    const auto selected = m_cart->selectedUuid
                              ? std::find_if(lines.begin(), lines.end(),
                                             [&](const CartLine& l) { return l.uuid == *m_cart->selectedUuid; })
                              : lines.end();
    size_t index = 0;
    if (selected == lines.end()) {
        // With nothing selected, or a selected line that is gone, moving down starts at the first
        // line and any other delta at the last.
        index = delta < 1 ? lines.size() - 1 : 0;
    } else {
        const auto wanted = static_cast<int64_t>(selected - lines.begin()) + delta;
        index = static_cast<size_t>(std::clamp<int64_t>(wanted, 0, static_cast<int64_t>(lines.size()) - 1));
    }
    selectLine(lines[index].uuid);
}

void PosController::setPartner(const std::optional<Partner>& partner) {
    if (!m_boot) {
        return;
    }
    const PosConfigInfo& config = m_boot->config();
    m_cart->partner = partner;
    std::optional<PosMessage> message;
    if (!partner) {
        _resetCommercial();
        m_cart->toInvoice = false;
    } else {
        if (config.usePricelist()) {
            const std::optional<int64_t> own = partner->pricelistId();
            const std::vector<int64_t> available = config.availablePricelistIds();
            // The customer's own pricelist applies only if this point of sale offers it; otherwise
            // the configured one does.
            const bool offered = own && std::find(available.begin(), available.end(), *own) != available.end();
            m_cart->pricelistId = offered ? own : config.pricelistId();
        }
        std::vector<int64_t> allowed = config.fiscalPositionIds();
        const std::optional<int64_t> defaultPosition = config.defaultFiscalPositionId();
        if (defaultPosition) {
            // The default position is allowed even when the configured list leaves it out.
            allowed.push_back(*defaultPosition);
        }
        const std::optional<int64_t> own = partner->fiscalPositionId();
        const bool isAllowed = own && std::find(allowed.begin(), allowed.end(), *own) != allowed.end();
        // A position that could not be read would price the sale as if it had none: the cashier is told that
        // the customer's own is not applied.
        const bool unreadable = isAllowed && m_boot->fiscalPositionSetAside(own);
        m_cart->fiscalPositionId = isAllowed && !unreadable ? own : defaultPosition;
        if (unreadable) {
            message = PosMessage{QStringLiteral("pos.msg_fiscal_position_unreadable"), {}, true};
        }
    }
    // Reward requests and points belong to the previous customer, so they go before the recompute
    // can price with them.
    m_cart->rewardRequests.clear();
    m_cart->loyaltyPoints.reset();
    _recompute(std::move(message));
    if (partner) {
        customerChanged();
    }
}

void PosController::setPricelist(std::optional<int64_t> pricelistId) {
    m_cart->pricelistId = pricelistId;
    _recompute();
}

void PosController::setFiscalPosition(std::optional<int64_t> fiscalPositionId) {
    m_cart->fiscalPositionId = fiscalPositionId;
    _recompute();
}

void PosController::setToInvoice(bool toInvoice) {
    // An invoice needs a customer: asking without one stores false, and setPartner clears the flag
    // when the customer is removed.
    m_cart->toInvoice = toInvoice && m_cart->partner.has_value();
    publish({});
}

// Writes no deletion report and does not look for kept card payments, so callers must settle both
// first.
void PosController::clearCart() {
    m_cart->clear();
    _resetCommercial();
    _recompute();
}

void PosController::clearCartByUser() {
    if (_refusedForKeptCardPayment()) {
        return;
    }
    // Lines, order reference and customer are all read before clearCart empties them; the report
    // is flushed only afterwards.
    for (const CartLine& l : m_cart->lines) {
        m_deleted.watch(m_state.totals(), l.uuid);
    }
    DeletedLineReport report{.type = QStringLiteral("order_deleted"),
                             .orderRef = m_cart->editName.value_or(QString()),
                             .orderUuid = m_cart->editUuid};
    if (m_cart->partner) {
        report.partnerId = DeletedLineLog::partnerId(m_cart->partner->data());
    }
    clearCart();
    m_deleted.flush(report);
}

void PosController::removeLabelLines(const std::vector<QString>& uuids) {
    // A set, so a uuid given twice is removed once.
    const std::set<QString> distinct(uuids.begin(), uuids.end());
    for (const QString& uuid : distinct) {
        m_deleted.forget(uuid);
        m_cart->remove(uuid);
    }
    if (m_cart->isEmpty()) {
        _resetCommercial();
    }
    _recompute();
}

bool PosController::canChangePrice() const {
    if (!m_boot) {
        return false;
    }
    // Without the restriction anyone may change prices; with it, only a manager.
    return m_boot->config().restrictPriceControl() ? _app().isManager() : true;
}

bool PosController::canDiscount() const {
    return m_boot && m_boot->config().manualDiscount();
}

bool PosController::canCreateProduct() const {
    return _settings().productCreate() && m_boot && m_boot->config().allowProductCreate();
}

std::vector<Product> PosController::openPriceProducts() const {
    std::vector<Product> products;
    const std::optional<Catalog>& catalog = _app().catalog();
    if (!catalog || !m_boot) {
        return products;
    }
    // Keeps the configured order and skips ids the catalogue does not have.
    for (const int64_t id : m_boot->config().openPriceProductIds()) {
        if (std::optional<Product> product = catalog->byId(id)) {
            products.push_back(std::move(*product));
        }
    }
    return products;
}

// Tells which permission a change would need, without making it; an empty result means none.
std::optional<Perm> PosController::permissionForQty(const QString& uuid, double qty) const {
    const CartLine* found = line(uuid);
    if (!found) {
        return std::nullopt;
    }
    if (qty == 0) {
        return Perm::removeLine;
    }
    // Only crossing into a return asks: 2 to -1 does, -1 to -3 does not.
    if (qty < 0 && found->qty >= 0) {
        return Perm::returnLine;
    }
    return std::nullopt;
}

std::optional<Perm> PosController::permissionForIncrement(const QString& uuid, double delta) const {
    const CartLine* found = line(uuid);
    // Judged on the resulting quantity: from 1, a delta of -1 asks for removeLine and -2 for
    // returnLine.
    return found ? permissionForQty(uuid, found->qty + delta) : std::nullopt;
}

std::optional<Perm> PosController::permissionForAdd(double qty) {
    return qty < 0 ? std::optional<Perm>(Perm::returnLine) : std::nullopt;
}

}  // namespace corvel
