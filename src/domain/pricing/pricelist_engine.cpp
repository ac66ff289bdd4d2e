/*
 * Prices a product by walking a pricelist's rules in the order they were given and applying the
 * first that fits, so the order of the items decides precedence. The constructor turns each rule's
 * texts, dates and category into a key once, and lookups read that key beside the rule itself. A
 * rule based on another pricelist re-enters the same lookup one level deeper, with the same time
 * and quantity. When no rule applies, the product's list price is the answer.
 */
#include "domain/pricing/pricelist_engine.h"

#include "core/float_round.h"

namespace corvel {

namespace {

// A rule whose category has no known path must match no product path: no path holds this character.
const std::string kNoPath(1, '\0');
// productPath returns a reference, so its empty result must be an object that outlives the call.
const std::string kEmptyPath;

// Converting once here spares each lookup a conversion before it compares path prefixes.
std::map<int64_t, std::string> utf8Paths(const std::map<int64_t, QString>& paths) {
    std::map<int64_t, std::string> converted;
    for (const auto& [id, path] : paths) {
        converted.emplace(id, path.toStdString());
    }
    return converted;
}

}  // namespace

PricelistEngine::PricelistEngine(std::vector<PricelistItemDef> items, const std::map<int64_t, QString>& categoryPaths)
    : PricelistEngine(std::move(items), utf8Paths(categoryPaths)) {}

PricelistEngine::PricelistEngine(std::vector<PricelistItemDef> items, std::map<int64_t, std::string> categoryPaths)
    : m_items(std::move(items)), m_categoryPaths(std::move(categoryPaths)) {
    m_keys.reserve(m_items.size());
    // An index names the same rule in m_items and m_keys, and m_byPricelist stores these indexes
    // in input order, so neither vector may be reordered later.
    for (size_t i = 0; i < m_items.size(); ++i) {
        const PricelistItemDef& rule = m_items[i];
        RuleKey key;
        if (rule.appliedOn == "2_product_category") {
            key.scope = Scope::Category;
        } else if (rule.appliedOn == "1_product") {
            key.scope = Scope::Template;
        } else if (rule.appliedOn == "0_product_variant") {
            key.scope = Scope::Variant;
        }
        if (rule.computePrice == "fixed") {
            key.kind = Kind::Fixed;
        } else if (rule.computePrice == "percentage") {
            key.kind = Kind::Percentage;
        }
        // A pricelist base counts only with an id; without one, or with another text, the key
        // keeps its initial base.
        if (rule.base == "standard_price") {
            key.base = Base::Cost;
        } else if (rule.base == "pricelist" && rule.basePricelistId) {
            key.base = Base::Pricelist;
        }
        if (rule.dateStart) {
            key.startMs = rule.dateStart->toMSecsSinceEpoch();
        }
        if (rule.dateEnd) {
            key.endMs = rule.dateEnd->toMSecsSinceEpoch();
        }
        // An empty path would be a prefix of every product path and make the rule fit them all.
        key.categoryPath = kNoPath;
        if (rule.categId) {
            if (auto it = m_categoryPaths.find(*rule.categId); it != m_categoryPaths.end()) {
                key.categoryPath = it->second;
            }
        }
        m_keys.push_back(std::move(key));
        m_byPricelist[rule.pricelistId].push_back(i);
    }
}

double PricelistEngine::price(std::optional<int64_t> pricelistId, const PricingProduct& product,
                              const QDateTime& nowUtc, double quantity, int depth) const {
    return priceAt(pricelistId, product, nowUtc.toMSecsSinceEpoch(), quantity, depth);
}

double PricelistEngine::priceAt(std::optional<int64_t> pricelistId, const PricingProduct& product, qint64 nowMs,
                                double quantity, int depth) const {
    // The depth limit ends chains of pricelists that refer to each other in a circle. A depth
    // equal to maxDepth is still evaluated; one more gives the list price.
    if (!pricelistId || depth > maxDepth) {
        return product.listPrice;
    }
    auto rules = m_byPricelist.find(*pricelistId);
    if (rules == m_byPricelist.end()) {
        return product.listPrice;
    }
    // The first fitting rule ends the search, even if a later one would give a lower price.
    for (size_t index : rules->second) {
        if (isApplicable(index, product, nowMs, quantity)) {
            return rulePrice(index, product, nowMs, depth, quantity);
        }
    }
    return product.listPrice;
}

const std::string& PricelistEngine::productPath(const PricingProduct& product) const {
    if (product.categId) {
        if (auto it = m_categoryPaths.find(*product.categId); it != m_categoryPaths.end()) {
            return it->second;
        }
    }
    return kEmptyPath;
}

bool PricelistEngine::isApplicable(size_t index, const PricingProduct& product, qint64 nowMs, double quantity) const {
    const PricelistItemDef& rule = m_items[index];
    const RuleKey& key = m_keys[index];
    // Both date limits are inclusive: a rule that starts or ends exactly at nowMs applies.
    if (key.startMs && *key.startMs > nowMs) {
        return false;
    }
    if (key.endMs && *key.endMs < nowMs) {
        return false;
    }
    // A minimum of 0 means no minimum. With a minimum of 5, a quantity of 4 skips the rule and 5
    // meets it.
    if (rule.minQuantity != 0 && quantity < rule.minQuantity) {
        return false;
    }
    switch (key.scope) {
        case Scope::Category:
            // Equal ids match even when the category has no known path. The prefix test adds the
            // categories below: a product path "1/4/" would fit a rule path "1/".
            return product.categId == rule.categId || productPath(product).starts_with(key.categoryPath);
        case Scope::Template:
            return rule.productTmplId && *rule.productTmplId == product.productTmplId;
        case Scope::Variant:
            return rule.productId && *rule.productId == product.id;
        case Scope::Everything:
            break;
    }
    return true;
}

double PricelistEngine::rulePrice(size_t index, const PricingProduct& product, qint64 nowMs, int depth,
                                  double quantity) const {
    const PricelistItemDef& rule = m_items[index];
    const RuleKey& key = m_keys[index];
    // Returning before the base is looked up means that a fixed price never follows another
    // pricelist, and that rounding, surcharge and margins do not touch it.
    if (key.kind == Kind::Fixed) {
        return rule.fixedPrice;
    }
    const double b = basePrice(index, product, nowMs, depth, quantity);
    if (key.kind == Kind::Percentage) {
        // A base of 80 with 25 percent gives 60.
        return b - rule.percentPrice / 100 * b;
    }
    // A markup is a negative discount, so one formula serves both: a cost of 40 with a markup of
    // 50 gives 60, and a list price of 100 with a discount of 20 gives 80.
    const double d = key.base == Base::Cost ? -rule.priceMarkup : rule.priceDiscount;
    double p = b - d / 100 * b;
    // Rounding precedes the surcharge so that the surcharge can move the price off the step: 12.30
    // with a step of 10 and a surcharge of -0.01 gives 9.99.
    if (rule.priceRound != 0) {
        p = floatRound(p, rule.priceRound);
    }
    if (rule.priceSurcharge != 0) {
        p = p + rule.priceSurcharge;
    }
    // Margins are amounts added to the base, not percentages, and 0 means no limit: with a base of
    // 40 and a minimum margin of 10, a price of 45 becomes 50.
    if (rule.priceMinMargin != 0 && !(p > b + rule.priceMinMargin)) {
        p = b + rule.priceMinMargin;
    }
    // Applied after the minimum, so the maximum wins when the two conflict.
    if (rule.priceMaxMargin != 0 && !(p < b + rule.priceMaxMargin)) {
        p = b + rule.priceMaxMargin;
    }
    return p;
}

double PricelistEngine::basePrice(size_t index, const PricingProduct& product, qint64 nowMs, int depth,
                                  double quantity) const {
    switch (m_keys[index].base) {
        case Base::Pricelist:
            // The added level is what the limit in priceAt counts; without it, a circle of
            // pricelists would recurse without end.
            return priceAt(m_items[index].basePricelistId, product, nowMs, quantity, depth + 1);
        case Base::Cost:
            return product.standardPrice;
        case Base::ListPrice:
            break;
    }
    return product.listPrice;
}

}  // namespace corvel
