/*
 * Builds one pricelist rule from its JSON map, strict on the members that place the rule and
 * choose its calculation, lenient on the rest. Dates pass through a helper in which an absent
 * member gives an empty optional, so the rule has no limit on that side.
 */
#include "domain/pricing/pricelist_item_def.h"

#include "core/fmt.h"
#include "core/json_read.h"

namespace corvel {

namespace {

std::optional<QDateTime> optionalTime(const Json& map, std::string_view key) {
    const Json* value = JsonRead::member(map, key);
    return value ? Fmt::parseOdoo(*value) : std::nullopt;
}

}  // namespace

PricelistItemDef PricelistItemDef::fromJson(const Json& map) {
    // Read only for its check: the id is not stored, but a map without it throws before anything
    // else is read.
    JsonRead::requireInt(map, "id");
    PricelistItemDef r;
    r.pricelistId = JsonRead::requireInt(map, "pricelist_id");
    r.appliedOn = JsonRead::requireText(map, "applied_on");
    r.productTmplId = JsonRead::refId(map, "product_tmpl_id");
    r.productId = JsonRead::refId(map, "product_id");
    r.categId = JsonRead::refId(map, "categ_id");
    r.minQuantity = JsonRead::number(map, "min_quantity");
    r.dateStart = optionalTime(map, "date_start");
    r.dateEnd = optionalTime(map, "date_end");
    r.computePrice = JsonRead::requireText(map, "compute_price");
    // Anything but text leaves the default "list_price"; text is taken as it comes.
    if (const Json* base = JsonRead::member(map, "base"); base && base->is_string()) {
        r.base = base->get<std::string>();
    }
    r.basePricelistId = JsonRead::refId(map, "base_pricelist_id");
    r.fixedPrice = JsonRead::number(map, "fixed_price");
    r.percentPrice = JsonRead::number(map, "percent_price");
    r.priceDiscount = JsonRead::number(map, "price_discount");
    r.priceMarkup = JsonRead::number(map, "price_markup");
    r.priceRound = JsonRead::number(map, "price_round");
    r.priceSurcharge = JsonRead::number(map, "price_surcharge");
    r.priceMinMargin = JsonRead::number(map, "price_min_margin");
    r.priceMaxMargin = JsonRead::number(map, "price_max_margin");
    return r;
}

}  // namespace corvel
