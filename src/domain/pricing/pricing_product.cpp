/*
 * Reads a product map into the few values pricing uses; the two ids throw when unusable, while a
 * missing category stays an empty optional.
 */
#include "domain/pricing/pricing_product.h"

#include "core/json_read.h"

namespace corvel {

PricingProduct PricingProduct::fromJson(const Json& product) {
    PricingProduct p;
    p.id = JsonRead::ownId(product, "id");
    p.productTmplId = JsonRead::ownId(product, "product_tmpl_id");
    p.categId = JsonRead::refId(product, "categ_id");
    p.listPrice = JsonRead::number(product, "lst_price");
    p.standardPrice = JsonRead::number(product, "standard_price");
    return p;
}

}  // namespace corvel
