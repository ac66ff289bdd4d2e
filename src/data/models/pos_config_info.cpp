/*
 * Gives typed access to the settings of one point of sale, held as a single JSON map. Nothing is
 * read at construction or cached: each getter looks its member up again and converts it through
 * JsonRead or RecordRead, so a setting's type and default are decided in its getter. The getters
 * do not consult one another, so a switch and the values that go with it have to be combined by
 * the caller.
 */
#include "data/models/pos_config_info.h"

#include "core/json_read.h"
#include "data/models/record_read.h"

namespace corvel {

int64_t PosConfigInfo::id() const {
    return JsonRead::ownId(m_data, "id");
}

QString PosConfigInfo::name() const {
    return JsonRead::qtext(m_data, "name");
}

bool PosConfigInfo::hrEnabled() const {
    return JsonRead::flag(m_data, "module_pos_hr");
}

bool PosConfigInfo::offlineSales() const {
    return JsonRead::flag(m_data, "corvel_offline_sales");
}

// An absent member and a sent 0 both come back as 0, so the caller cannot tell them apart.
int64_t PosConfigInfo::offlineMaxPending() const {
    return RecordRead::intOr(m_data, "corvel_offline_max_pending", 0);
}

double PosConfigInfo::offlineMaxAmount() const {
    return JsonRead::number(m_data, "corvel_offline_max_amount");
}

bool PosConfigInfo::deletedLinesAvailable() const {
    return JsonRead::flag(m_data, "corvel_deleted_lines");
}

bool PosConfigInfo::allowProductCreate() const {
    return JsonRead::flag(m_data, "corvel_allow_product_create");
}

// Read with a default of true, unlike the plain flags: a server that does not send the member
// leaves the manager requirement on.
bool PosConfigInfo::closeRequiresManager() const {
    return JsonRead::flagDefaultTrue(m_data, "corvel_close_requires_manager");
}

bool PosConfigInfo::labelsAllowed() const {
    return JsonRead::flagDefaultTrue(m_data, "corvel_product_label");
}

bool PosConfigInfo::saleAvailable() const {
    return JsonRead::flag(m_data, "corvel_sale_available");
}

// The list is built anew and returned by value at each call: keep one result while iterating,
// since iterators taken from two calls belong to different vectors.
std::vector<int64_t> PosConfigInfo::saleTaxIds() const {
    return JsonRead::idList(m_data, "corvel_sale_tax_ids");
}

std::vector<int64_t> PosConfigInfo::defaultSaleTaxIds() const {
    return JsonRead::idList(m_data, "corvel_default_sale_tax_ids");
}

std::vector<int64_t> PosConfigInfo::openPriceProductIds() const {
    return JsonRead::idList(m_data, "corvel_open_price_product_ids");
}

QString PosConfigInfo::settingsPasswordHash() const {
    return JsonRead::qtext(m_data, "corvel_settings_password_hash");
}

// The comparison is exact: "total" gives true, while "subtotal" or an empty text gives false.
bool PosConfigInfo::taxIncludedDisplay() const {
    return JsonRead::text(m_data, "iface_tax_included") == "total";
}

bool PosConfigInfo::autoPrint() const {
    return JsonRead::flag(m_data, "iface_print_auto");
}

bool PosConfigInfo::canInvoice() const {
    return JsonRead::flag(m_data, "can_invoice");
}

bool PosConfigInfo::cashControl() const {
    return JsonRead::flag(m_data, "cash_control");
}

bool PosConfigInfo::cashRoundingEnabled() const {
    return JsonRead::flag(m_data, "cash_rounding");
}

bool PosConfigInfo::onlyRoundCashMethod() const {
    return JsonRead::flag(m_data, "only_round_cash_method");
}

bool PosConfigInfo::usePricelist() const {
    return JsonRead::flag(m_data, "use_pricelist");
}

std::optional<int64_t> PosConfigInfo::pricelistId() const {
    return JsonRead::refId(m_data, "pricelist_id");
}

std::vector<int64_t> PosConfigInfo::availablePricelistIds() const {
    return JsonRead::idList(m_data, "available_pricelist_ids");
}

// The id may name a position that PosBootstrap left out of its list. PosBootstrap::fiscalPosition
// then gives none, just as for no id, and fiscalPositionSetAside tells the two cases apart.
std::optional<int64_t> PosConfigInfo::defaultFiscalPositionId() const {
    return JsonRead::refId(m_data, "default_fiscal_position_id");
}

std::vector<int64_t> PosConfigInfo::fiscalPositionIds() const {
    return JsonRead::idList(m_data, "fiscal_position_ids");
}

bool PosConfigInfo::manualDiscount() const {
    return JsonRead::flag(m_data, "manual_discount");
}

bool PosConfigInfo::restrictPriceControl() const {
    return JsonRead::flag(m_data, "restrict_price_control");
}

QString PosConfigInfo::receiptHeader() const {
    return JsonRead::qtext(m_data, "receipt_header");
}

QString PosConfigInfo::receiptFooter() const {
    return JsonRead::qtext(m_data, "receipt_footer");
}

bool PosConfigInfo::stockAtClosing() const {
    return JsonRead::flag(m_data, "update_stock_at_closing");
}

QString PosConfigInfo::stockLocationName() const {
    return JsonRead::qtext(m_data, "stock_location_name");
}

QString PosConfigInfo::warehouseName() const {
    return JsonRead::qtext(m_data, "warehouse_name");
}

}  // namespace corvel
