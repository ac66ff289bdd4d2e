#pragma once

#include <QHash>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "data/models/product.h"
#include "domain/pos/code_match.h"

namespace corvel {

// The searchable index of a point of sale's sellable products: name order, lookups by id, barcode and
// internal reference, and a token search over normalised texts. Built whole and never changed; copies share
// the index. A large catalogue is read and indexed on several threads, all joined before the constructor
// returns.
class Catalog {
public:
    static constexpr int kDefaultLimit = 400;

    Catalog();
    explicit Catalog(const std::vector<Product>& products);
    // The products are taken into the catalogue (a large one is not copied).
    explicit Catalog(std::vector<Product>&& products);

    // The products whose search text holds every token of the query (in any order, also inside words) and,
    // when a category set is given, that belong to one of those categories; catalogue order, at most limit.
    std::vector<Product> search(const QString& query,
                                const std::optional<std::unordered_set<int64_t>>& categoryWithChildren = std::nullopt,
                                int limit = kDefaultLimit) const;
    std::optional<Product> byId(int64_t id) const;
    // Barcodes match exactly (product barcodes before packaging ones); internal references ignore case.
    std::optional<CodeMatch> matchCode(const QString& code) const;
    size_t length() const;
    const std::vector<Product>& products() const;

    // The same catalogue, knowing the products kept out of sale (a tax of theirs could not be read): they are not
    // searched or sold, but a scan of one of their codes can then say why it sells nothing.
    Catalog withWithheld(std::vector<Product> withheld) const;
    // The product kept out of sale that this code (barcode or internal reference) names.
    std::optional<Product> withheldByCode(const QString& code) const;

    // Lower case without accents, Arabic diacritics or tatweel, with one form of alif, ta marbuta and ya, and
    // single spaces. Also used for customer names.
    static QString normalize(const QString& text);

private:
    struct Index;
    std::shared_ptr<const Index> m_index;
    std::shared_ptr<const Catalog> m_withheld;
};

}  // namespace corvel
