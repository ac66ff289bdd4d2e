#include "data/models/pos_bootstrap.h"

#include "core/json_read.h"
#include "core/json_type_error.h"
#include "data/models/record_read.h"

namespace corvel {

namespace {

constexpr int64_t kMaxPriceDigits = 15;

template <typename Record>
std::vector<Record> wrapAll(const Json& map, std::string_view key) {
    std::vector<Record> records;
    for (Json& element : JsonRead::listOfMaps(map, key)) {
        records.emplace_back(std::move(element));
    }
    return records;
}

template <typename Record>
std::vector<Record> readAll(const Json& map, std::string_view key) {
    std::vector<Record> records;
    for (const Json& element : JsonRead::listOfMaps(map, key)) {
        records.push_back(Record::fromJson(element));
    }
    return records;
}

std::map<int64_t, QString> readCategoryPaths(const Json& map) {
    std::map<int64_t, QString> paths;
    for (const Json& category : JsonRead::listOfMaps(map, "product_categories")) {
        paths[JsonRead::ownId(category, "id")] = JsonRead::qtext(category, "parent_path");
    }
    return paths;
}

std::optional<CashRoundingDef> readCashRounding(const Json& map) {
    const Json* value = JsonRead::member(map, "cash_rounding");
    if (!value || !value->is_object()) {
        return std::nullopt;
    }
    return CashRoundingDef::fromJson(*value);
}

}  // namespace

PosBootstrap::PosBootstrap(Json raw)
    : m_raw(std::move(raw)),
      m_company(JsonRead::requireMap(m_raw, "company")),
      m_currency(CurrencyInfo::fromJson(JsonRead::requireMap(m_raw, "currency"))),
      m_config(JsonRead::requireMap(m_raw, "config")),
      m_user(JsonRead::requireMap(m_raw, "user")),
      m_paymentMethods(wrapAll<PaymentMethodInfo>(m_raw, "payment_methods")),
      m_pricelists(wrapAll<PricelistInfo>(m_raw, "pricelists")),
      m_pricelistItems(readAll<PricelistItemDef>(m_raw, "pricelist_items")),
      m_fiscalPositions(wrapAll<FiscalPositionInfo>(m_raw, "fiscal_positions")),
      m_taxes(readAll<TaxDef>(m_raw, "taxes")),
      m_posCategories(wrapAll<PosCategoryInfo>(m_raw, "pos_categories")),
      m_employees(wrapAll<EmployeeInfo>(m_raw, "employees")),
      m_categoryPaths(readCategoryPaths(m_raw)),
      m_cashRoundingDef(readCashRounding(m_raw)) {}

std::optional<SessionInfo> PosBootstrap::session() const {
    const Json* value = JsonRead::member(m_raw, "session");
    if (!value || !value->is_object()) {
        return std::nullopt;
    }
    return SessionInfo(*value);
}

int PosBootstrap::priceDigits() const {
    const Json* precision = RecordRead::optionalMap(m_raw, "decimal_precision");
    if (!precision) {
        return 2;
    }
    const int64_t digits = RecordRead::intOr(*precision, "product_price", 2);
    // A double carries no more than 15 significant decimals; a negative count would round prices to tens.
    if (digits < 0 || digits > kMaxPriceDigits) {
        throw JsonTypeError("type error: \"product_price\" must be between 0 and 15, got " + std::to_string(digits));
    }
    return static_cast<int>(digits);
}

std::optional<FiscalPositionInfo> PosBootstrap::fiscalPosition(std::optional<int64_t> id) const {
    if (!id) {
        return std::nullopt;
    }
    for (const FiscalPositionInfo& position : m_fiscalPositions) {
        if (position.id() == *id) {
            return position;
        }
    }
    return std::nullopt;
}

}  // namespace corvel
