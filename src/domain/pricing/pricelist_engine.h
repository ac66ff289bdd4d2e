#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "domain/pricing/pricelist_item_def.h"
#include "domain/pricing/pricing_product.h"

namespace corvel {

// Prices a product in a pricelist with the server's pricelist rules: the first rule of the pricelist, in the order
// the server sent them, that applies to the product, the time and the quantity. Read-only; never fails.
class PricelistEngine {
public:
    // Pricelists based on each other deeper than this end in the list price.
    static constexpr int maxDepth = 8;

    // items: every pricelist's rules in server order; categoryPaths: product category id -> "parent_path".
    PricelistEngine(std::vector<PricelistItemDef> items, std::map<int64_t, std::string> categoryPaths);
    // The same from the bootstrap's paths, held as QString there.
    PricelistEngine(std::vector<PricelistItemDef> items, const std::map<int64_t, QString>& categoryPaths);

    // The list price without a pricelist, without an applicable rule, or beyond maxDepth.
    double price(std::optional<int64_t> pricelistId, const PricingProduct& product, const QDateTime& nowUtc,
                 double quantity, int depth = 0) const;

    const std::vector<PricelistItemDef>& items() const { return m_items; }

private:
    // Per rule, what the applicability check needs in a form cheap to compare.
    enum class Scope { Category, Template, Variant, Everything };
    enum class Kind { Fixed, Percentage, Formula };
    enum class Base { ListPrice, Cost, Pricelist };
    struct RuleKey {
        Scope scope = Scope::Everything;
        Kind kind = Kind::Formula;
        Base base = Base::ListPrice;
        std::optional<qint64> startMs;
        std::optional<qint64> endMs;
        std::string categoryPath;
    };

    bool isApplicable(size_t index, const PricingProduct& product, qint64 nowMs, double quantity) const;
    double priceAt(std::optional<int64_t> pricelistId, const PricingProduct& product, qint64 nowMs, double quantity,
                   int depth) const;
    double rulePrice(size_t index, const PricingProduct& product, qint64 nowMs, int depth, double quantity) const;
    double basePrice(size_t index, const PricingProduct& product, qint64 nowMs, int depth, double quantity) const;
    const std::string& productPath(const PricingProduct& product) const;

    std::vector<PricelistItemDef> m_items;
    std::map<int64_t, std::string> m_categoryPaths;
    std::vector<RuleKey> m_keys;  // parallel to m_items
    // Rule positions by pricelist, in server order: scanning only one pricelist's rules finds the same first match.
    std::unordered_map<int64_t, std::vector<size_t>> m_byPricelist;
};

}  // namespace corvel
