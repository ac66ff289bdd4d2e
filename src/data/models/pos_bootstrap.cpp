/*
 * Turns the bootstrap JSON into typed records once, in the constructor, and answers questions
 * about them afterwards. Payment methods, taxes, fiscal positions and categories are read entry by
 * entry, and damaged entries go to a set-aside list instead of failing the whole load. Taxes must
 * be read before fiscal positions, because a position that maps onto a withheld tax is set aside
 * too. The id sets built on the way serve taxWithheld(), fiscalPositionSetAside() and
 * unusableCode().
 */
#include "data/models/pos_bootstrap.h"

#include <algorithm>

#include "core/app_exception.h"
#include "core/json_read.h"
#include "core/json_type_error.h"
#include "data/models/record_read.h"

namespace corvel {

namespace {

constexpr int64_t kMaxPriceDigits = 15;

// Wraps the maps without reading their members, so a member of the wrong kind only shows when its
// getter is called.
template <typename Record>
std::vector<Record> wrapAll(const Json& map, std::string_view key) {
    std::vector<Record> records;
    for (Json& element : JsonRead::listOfMaps(map, key)) {
        records.emplace_back(std::move(element));
    }
    return records;
}

// Reads a list entry by entry: an entry that is not a map, or whose members read() meets are of the wrong kind, is
// left out and recorded, so one damaged entry never costs the list.
template <typename Record, typename Read>
std::vector<Record> readEntries(const Json& map, std::string_view key, ConfigEntryAside::Kind kind, Read read,
                                std::vector<ConfigEntryAside>& aside) {
    std::vector<Record> records;
    const Json* list = JsonRead::member(map, key);
    // A missing list, or a value that is not a list, gives no records and sets nothing aside.
    if (!list || !list->is_array()) {
        return records;
    }
    int64_t position = 0;
    for (const Json& element : *list) {
        try {
            // Thrown inside the try on purpose: the catch below records a non-map just like an
            // entry whose read failed.
            if (!element.is_object()) {
                throw JsonTypeError("type error: an entry of \"" + std::string(key) + "\" must be a map, got " +
                                    element.type_name());
            }
            records.push_back(read(element));
        } catch (const std::exception& error) {
            // The id may itself be the damaged member; the entry is then recorded without one and
            // only its position identifies it.
            const Json* id = element.is_object() ? JsonRead::member(element, "id") : nullptr;
            aside.push_back({kind,
                             id && id->is_number_integer() ? std::optional<int64_t>(id->get<int64_t>()) : std::nullopt,
                             position, QString::fromUtf8(error.what())});
        }
        // Counted for damaged entries as well, so the position is the index in the server's list:
        // a bad second entry is recorded as 1.
        ++position;
    }
    return records;
}

// The getters are called for their exceptions and the results dropped: a member of the wrong kind
// then fails inside readEntries() and not later during a sale. The terminal and its logo are not
// checked here.
PaymentMethodInfo readPaymentMethod(const Json& map) {
    PaymentMethodInfo method(map);
    method.id();
    method.name();
    method.type();
    method.isCash();
    method.supported();
    method.splitTransactions();
    return method;
}

// Reads the members up front for the same reason as readPaymentMethod().
PosCategoryInfo readCategory(const Json& map) {
    PosCategoryInfo category(map);
    category.id();
    category.name();
    category.parentId();
    category.sequence();
    category.color();
    return category;
}

// Every tax a position maps to must be one the till can apply.
template <typename Withheld>
FiscalPositionInfo readFiscalPosition(const Json& map, const Withheld& withheldTaxes) {
    FiscalPositionInfo position(map);
    position.id();
    position.name();
    if (const Json* taxMap = RecordRead::optionalMap(map, "tax_map")) {
        for (const auto& [from, to] : taxMap->items()) {
            // mapTaxIds() keeps the original tax for such an entry, so there is no target to
            // check.
            if (!to.is_array()) {
                continue;
            }
            for (int64_t id : JsonRead::idList(to)) {
                // One withheld target rejects the whole position: with tax 9 withheld, a map of
                // "3" to [9] throws, and readEntries() sets the position aside.
                if (withheldTaxes(id)) {
                    throw JsonTypeError("type error: \"tax_map\" maps tax " + from + " onto tax " + std::to_string(id) +
                                        ", which could not be read");
                }
            }
        }
    }
    return position;
}

// True when a damaged entry of this kind has no readable id; an id missing from the list could
// then be that entry's.
bool setAsideWithoutId(const std::vector<ConfigEntryAside>& aside, ConfigEntryAside::Kind kind) {
    return std::any_of(aside.begin(), aside.end(),
                       [kind](const ConfigEntryAside& entry) { return entry.kind == kind && !entry.id; });
}

// The taxes left out, and the groups that hold one of them, however deep. A tax left out without a readable id may
// be any tax the list does not hold; those are found when asked about (PosBootstrap::taxWithheld).
std::set<int64_t> withheldTaxes(const std::vector<TaxDef>& taxes, const std::vector<ConfigEntryAside>& aside) {
    std::set<int64_t> withheld;
    for (const ConfigEntryAside& entry : aside) {
        if (entry.kind == ConfigEntryAside::Kind::tax && entry.id) {
            withheld.insert(*entry.id);
        }
    }
    std::set<int64_t> known;
    for (const TaxDef& tax : taxes) {
        known.insert(tax.id);
    }
    const bool unknownWithheld = setAsideWithoutId(aside, ConfigEntryAside::Kind::tax);
    // The same rule as taxWithheld(), written on local sets because the members are not filled
    // yet.
    const auto isWithheld = [&](int64_t id) {
        return withheld.contains(id) || (unknownWithheld && !known.contains(id));
    };
    // Repeats until a pass adds nothing, since a group may come before the group it holds. With 9
    // withheld, 1 holding 2 and 2 holding 9, the first pass adds 2, the second adds 1 and the
    // third ends the loop.
    for (bool grown = true; grown;) {
        grown = false;
        for (const TaxDef& tax : taxes) {
            const bool holds = std::any_of(tax.childrenTaxIds.begin(), tax.childrenTaxIds.end(), isWithheld);
            // Only a new id counts as growth; otherwise a group already withheld would keep the
            // loop running forever.
            if (holds && withheld.insert(tax.id).second) {
                grown = true;
            }
        }
    }
    return withheld;
}

// Unlike readEntries(), an exception from fromJson() is not caught here and ends the construction.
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
        // When an id occurs twice, the later path replaces the earlier one.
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

// The other initialisers read m_raw, so it has to be declared before those members: initialisation
// follows the order of declaration, not of this list.
PosBootstrap::PosBootstrap(Json raw)
    : m_raw(std::move(raw)),
      m_company(JsonRead::requireMap(m_raw, "company")),
      m_currency(CurrencyInfo::fromJson(JsonRead::requireMap(m_raw, "currency"))),
      m_config(JsonRead::requireMap(m_raw, "config")),
      m_user(JsonRead::requireMap(m_raw, "user")),
      m_pricelists(wrapAll<PricelistInfo>(m_raw, "pricelists")),
      m_pricelistItems(readAll<PricelistItemDef>(m_raw, "pricelist_items")),
      m_employees(wrapAll<EmployeeInfo>(m_raw, "employees")),
      m_categoryPaths(readCategoryPaths(m_raw)),
      m_cashRoundingDef(readCashRounding(m_raw)) {
    using Kind = ConfigEntryAside::Kind;
    // Assigned in the body, where m_setAside is already constructed whatever the order of
    // declaration.
    m_paymentMethods =
        readEntries<PaymentMethodInfo>(m_raw, "payment_methods", Kind::paymentMethod, readPaymentMethod, m_setAside);
    m_taxes = readEntries<TaxDef>(m_raw, "taxes", Kind::tax, TaxDef::fromJson, m_setAside);
    // This set, the flag and the known ids must be complete before the fiscal positions are read,
    // because their check calls taxWithheld().
    m_withheldTaxIds = withheldTaxes(m_taxes, m_setAside);
    m_unknownTaxSetAside = setAsideWithoutId(m_setAside, Kind::tax);
    for (const TaxDef& tax : m_taxes) {
        m_knownTaxIds.insert(tax.id);
    }
    m_fiscalPositions = readEntries<FiscalPositionInfo>(
        m_raw, "fiscal_positions", Kind::fiscalPosition,
        [this](const Json& map) { return readFiscalPosition(map, [this](int64_t id) { return taxWithheld(id); }); },
        m_setAside);
    m_unknownFiscalPositionSetAside = setAsideWithoutId(m_setAside, Kind::fiscalPosition);
    for (const FiscalPositionInfo& position : m_fiscalPositions) {
        m_knownFiscalPositions.insert(position.id());
    }
    m_posCategories = readEntries<PosCategoryInfo>(m_raw, "pos_categories", Kind::category, readCategory, m_setAside);
    for (const ConfigEntryAside& entry : m_setAside) {
        if (entry.kind == Kind::fiscalPosition && entry.id) {
            m_setAsideFiscalPositions.insert(*entry.id);
        }
    }
}

bool PosBootstrap::taxWithheld(int64_t id) const {
    // With taxes 1 and 2 read and one damaged entry without an id, tax 1 is not withheld but tax 7
    // is, as it may be the damaged one.
    return m_withheldTaxIds.contains(id) || (m_unknownTaxSetAside && !m_knownTaxIds.contains(id));
}

bool PosBootstrap::sellsWithTaxes(const std::vector<int64_t>& taxIds) const {
    // A product without taxes passes, since none_of is true for an empty list.
    return std::none_of(taxIds.begin(), taxIds.end(), [this](int64_t id) { return taxWithheld(id); });
}

bool PosBootstrap::fiscalPositionSetAside(std::optional<int64_t> id) const {
    // No position named means none can be set aside.
    if (!id) {
        return false;
    }
    return m_setAsideFiscalPositions.contains(*id) ||
           (m_unknownFiscalPositionSetAside && !m_knownFiscalPositions.contains(*id));
}

std::optional<QString> PosBootstrap::unusableCode() const {
    using Kind = ConfigEntryAside::Kind;
    const auto any = [this](auto matches) { return std::any_of(m_setAside.begin(), m_setAside.end(), matches); };
    // An empty list alone does not count; at least one method must have been set aside.
    if (m_paymentMethods.empty() && any([](const ConfigEntryAside& e) { return e.kind == Kind::paymentMethod; })) {
        return QString::fromLatin1(ErrorCode::noPaymentMethod);
    }
    // A tax or position whose id cannot be read withholds what names an id the lists lack; a walk-in sale can still
    // be made unless the default position is one of those.
    if (fiscalPositionSetAside(m_config.defaultFiscalPositionId())) {
        return QString::fromLatin1(ErrorCode::taxesUnreadable);
    }
    return std::nullopt;
}

std::optional<SessionInfo> PosBootstrap::session() const {
    // Read from the raw data at each call; a missing session or a value that is not a map means
    // none.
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

// Returns a copy. A position set aside gives none just like an unknown id;
// fiscalPositionSetAside() tells the two apart.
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
