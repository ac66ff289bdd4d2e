#pragma once

#include <QString>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "core/currency_info.h"
#include "core/json.h"
#include "data/models/company_info.h"
#include "data/models/employee_info.h"
#include "data/models/fiscal_position_info.h"
#include "data/models/payment_method_info.h"
#include "data/models/pos_category_info.h"
#include "data/models/pos_config_info.h"
#include "data/models/pricelist_info.h"
#include "data/models/server_user.h"
#include "data/models/session_info.h"
#include "domain/pricing/cash_rounding_def.h"
#include "domain/pricing/pricelist_item_def.h"
#include "domain/pricing/tax_def.h"

namespace corvel {

// An entry of a list of the point of sale that could not be read: it is left out, and told.
struct ConfigEntryAside {
    enum class Kind { paymentMethod, tax, category, fiscalPosition };
    Kind kind = Kind::paymentMethod;
    std::optional<int64_t> id;  // none when the id itself cannot be read
    int64_t position = 0;       // its place in the list
    QString reason;

    bool operator==(const ConfigEntryAside&) const = default;
};

// Everything the server sends for one point of sale. The constructor reads every part at once, so a map whose
// strict members are wrong gives no bootstrap at all (JsonTypeError) rather than one that fails later. An entry of
// the payment methods, taxes, categories or fiscal positions that cannot be read costs only itself: it is left out
// and listed in setAside(); what cannot be sold without it is withheld (a product with a tax left out), and what
// the till cannot sell without at all is named by unusableCode().
class PosBootstrap {
public:
    explicit PosBootstrap(Json raw);

    // The map as received; the cache stores it and a few readers ("loyalty", "barcode_nomenclature",
    // "open_price_products") take their members from it.
    const Json& raw() const { return m_raw; }

    const CompanyInfo& company() const { return m_company; }
    const CurrencyInfo& currency() const { return m_currency; }
    const PosConfigInfo& config() const { return m_config; }
    const ServerUser& user() const { return m_user; }
    const std::vector<PaymentMethodInfo>& paymentMethods() const { return m_paymentMethods; }
    const std::vector<PricelistInfo>& pricelists() const { return m_pricelists; }
    const std::vector<PricelistItemDef>& pricelistItems() const { return m_pricelistItems; }
    const std::vector<FiscalPositionInfo>& fiscalPositions() const { return m_fiscalPositions; }
    const std::vector<TaxDef>& taxes() const { return m_taxes; }
    const std::vector<PosCategoryInfo>& posCategories() const { return m_posCategories; }
    const std::vector<EmployeeInfo>& employees() const { return m_employees; }
    // Product category id to its "parent_path" ("1/4/9/").
    const std::map<int64_t, QString>& categoryPaths() const { return m_categoryPaths; }
    // The rounding applied to cash dues; none when the server sends none. Whether it is switched on is
    // PosConfigInfo::cashRoundingEnabled.
    const std::optional<CashRoundingDef>& cashRoundingDef() const { return m_cashRoundingDef; }

    // The open session; none when the server sends no session map (Odoo's false).
    std::optional<SessionInfo> session() const;
    // Decimal places of product prices; 2 unless "decimal_precision" names "product_price". JsonTypeError when
    // either is of the wrong kind or the count is outside 0..15.
    int priceDigits() const;
    // The first fiscal position with that id; none for a none id or an unknown one.
    std::optional<FiscalPositionInfo> fiscalPosition(std::optional<int64_t> id) const;

    // The entries left out, in the order of the lists.
    const std::vector<ConfigEntryAside>& setAside() const { return m_setAside; }
    // A tax left out (or a group holding one): its price cannot be computed. When a tax was left out whose id could
    // not be read, every id the list does not hold may be that one.
    bool taxWithheld(int64_t id) const;
    // False when one of the taxes is withheld.
    bool sellsWithTaxes(const std::vector<int64_t>& taxIds) const;
    // A fiscal position that was left out, or, when one was left out without a readable id, any id the list does
    // not hold: applying none in its place would price the sale wrongly.
    bool fiscalPositionSetAside(std::optional<int64_t> id) const;
    // The error code (ErrorCode) of what the till cannot sell without: no payment method left, or a default fiscal
    // position left out. None when it can sell.
    std::optional<QString> unusableCode() const;

private:
    Json m_raw;
    CompanyInfo m_company;
    CurrencyInfo m_currency;
    PosConfigInfo m_config;
    ServerUser m_user;
    std::vector<PaymentMethodInfo> m_paymentMethods;
    std::vector<PricelistInfo> m_pricelists;
    std::vector<PricelistItemDef> m_pricelistItems;
    std::vector<FiscalPositionInfo> m_fiscalPositions;
    std::vector<TaxDef> m_taxes;
    std::vector<PosCategoryInfo> m_posCategories;
    std::vector<EmployeeInfo> m_employees;
    std::map<int64_t, QString> m_categoryPaths;
    std::optional<CashRoundingDef> m_cashRoundingDef;
    std::vector<ConfigEntryAside> m_setAside;
    std::set<int64_t> m_withheldTaxIds;
    std::set<int64_t> m_knownTaxIds;
    bool m_unknownTaxSetAside = false;
    std::set<int64_t> m_setAsideFiscalPositions;
    std::set<int64_t> m_knownFiscalPositions;
    bool m_unknownFiscalPositionSetAside = false;
};

}  // namespace corvel
