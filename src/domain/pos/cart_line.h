#pragma once

#include <QString>
#include <optional>

#include "core/json.h"
#include "data/models/product.h"

namespace corvel {

// The optional parts of a new cart line.
struct CartLineOptions {
    std::optional<QString> customName;
    QString customerNote;
    double discount = 0;
    std::optional<double> manualPrice;
    std::optional<QString> scannedBarcode;
};

// One line of the sale being built.
struct CartLine {
    QString uuid;
    Product product;
    double qty = 0;  // negative for a return
    double discount = 0;
    std::optional<double> manualPrice;
    QString customerNote;
    std::optional<QString> scannedBarcode;
    std::optional<QString> customName;
    std::optional<QString> discountBarcode;  // set by the sale controller when a discount code is applied

    // Every line gets a fresh uuid; uuids are never reused.
    CartLine(Product product, double qty, CartLineOptions options = {});

    QString displayName() const;
    Json toJson() const;
    // A line may absorb another unit of the product only while nothing sets it apart from a plain sale of it.
    bool canMergeWith(const Product& offered) const;
};

}  // namespace corvel
