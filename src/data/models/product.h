#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/json.h"
#include "data/models/product_packaging.h"
#include "domain/pricing/pricing_product.h"

namespace corvel {

// A product as the server sends it. The map is shared by every copy of the record and read at each call, so the
// catalogue can hold thousands of them without copying their maps.
class Product {
public:
    explicit Product(Json data);

    const Json& data() const { return *m_data; }

    // Strict: a product without an integer id or template id is not usable.
    int64_t id() const;
    int64_t productTmplId() const;

    QString name() const;
    QString barcode() const;
    QString defaultCode() const;
    QString uomName() const;
    double lstPrice() const;
    double standardPrice() const;
    std::optional<int64_t> categId() const;
    std::vector<int64_t> taxIds() const;
    std::vector<int64_t> posCategIds() const;
    bool isStorable() const;
    bool toWeight() const;
    bool isCombo() const;
    // Combo products are never offered for sale.
    bool sellable() const { return !isCombo(); }
    bool hasImage() const;

    // Absent, null or false: no packagings. Any other value must be a list of maps (JsonTypeError otherwise).
    std::vector<ProductPackaging> packagings() const;

    // The product as the pricelist rules see it; strict on the id and the template id.
    PricingProduct pricing() const;

private:
    std::shared_ptr<const Json> m_data;
};

}  // namespace corvel
