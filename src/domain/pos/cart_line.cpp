/*
 * Builds a cart line from a product and its options, picks the name to show, writes the line as
 * JSON and tells whether another unit may join it.
 */
#include "domain/pos/cart_line.h"

#include "core/uuid.h"

namespace corvel {

CartLine::CartLine(Product product, double qty, CartLineOptions options)
    : uuid(newUuid()),
      product(std::move(product)),
      qty(qty),
      discount(options.discount),
      manualPrice(options.manualPrice),
      customerNote(std::move(options.customerNote)),
      scannedBarcode(std::move(options.scannedBarcode)),
      customName(std::move(options.customName)) {}

// A custom name of only spaces falls back to the product's name here, yet toJson still writes it,
// untrimmed.
QString CartLine::displayName() const {
    if (customName) {
        const QString trimmed = customName->trimmed();
        if (!trimmed.isEmpty()) {
            return trimmed;
        }
    }
    return product.name();
}

Json CartLine::toJson() const {
    Json map = Json::object();
    map["uuid"] = uuid.toStdString();
    map["product_id"] = product.id();
    map["qty"] = qty;
    map["discount"] = discount;
    // Null when unset, whereas the optional keys below are then left out.
    map["manual_price"] = manualPrice ? Json(*manualPrice) : Json(nullptr);
    map["customer_note"] = customerNote.toStdString();
    if (scannedBarcode) {
        map["barcode"] = scannedBarcode->toStdString();
    }
    if (discountBarcode) {
        map["discount_barcode"] = discountBarcode->toStdString();
    }
    if (customName) {
        map["name"] = customName->toStdString();
    }
    return map;
}

bool CartLine::canMergeWith(const Product& offered) const {
    // Quantity is not checked, so a line with qty -1 can match; an optional holding an empty text
    // still blocks merging.
    return product.id() == offered.id() && !manualPrice && discount == 0 && customerNote.isEmpty() && !scannedBarcode &&
           !discountBarcode && !customName && !offered.toWeight();
}

}  // namespace corvel
