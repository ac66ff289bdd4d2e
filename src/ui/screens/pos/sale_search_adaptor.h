#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_set>
#include <vector>

#include "data/models/product.h"
#include "domain/pos/perm.h"

namespace corvel {

class AppController;
class PosController;

// Stands in for the sale controller's search and scanning operations (the search text and category of the grid,
// the visible products, Enter in the search field, scanner codes) until the sale controller has them; then each
// operation forwards to it and this class goes. It keeps the grid's search text and category itself, since only
// the sale controller may publish its state. Barcode rules (weight, price, discount, customer and cashier
// barcodes) are left to the sale controller: here a code is looked up in the catalogue's code index only.
class SaleSearchAdaptor : public QObject {
    Q_OBJECT
public:
    // Runs action once the permission is granted (at once when none is needed): a line removed by "*0", a
    // return made by "*-1" or "-2*code" asks what the equivalent buttons ask.
    using Guarded = std::function<void(std::optional<Perm> perm, std::function<void()> action)>;

    SaleSearchAdaptor(PosController& pos, AppController& app, Guarded guarded, QObject* parent = nullptr);

    const QString& query() const { return m_query; }
    std::optional<int64_t> categoryId() const { return m_categoryId; }
    void setQuery(const QString& text);
    void setCategory(std::optional<int64_t> id);

    // The catalogue's products for the search text and the category with its sub-categories, without the
    // open-price products.
    std::vector<Product> visibleProducts() const;
    // The category and all its descendants; none for all categories.
    std::optional<std::unordered_set<int64_t>> categoryWithChildren(std::optional<int64_t> id) const;
    // Enter in the search field: true when the text was used (the field is then emptied).
    bool submitSearch(const QString& text);
    // A scanned code, factor times.
    bool scan(const QString& code, double factor);

signals:
    // The search text or the category changed.
    void changed();

private:
    bool addMatch(const QString& code, double factor);
    void add(const Product& product, double qty);

    PosController& m_pos;
    AppController& m_app;
    Guarded m_guarded;
    QString m_query;
    std::optional<int64_t> m_categoryId;
};

}  // namespace corvel
