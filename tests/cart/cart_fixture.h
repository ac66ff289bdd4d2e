/*
 * Builds the boot data, products and customer that the cart tests share. The parts fit together by
 * id: the tax ids given to product() refer to the taxes in shopBoot(), and each product is put in
 * category 1, the one category defined there. Results are built anew and returned by value, so a
 * test can alter its own without touching another's. The functions are inline because several
 * source files of one program may include this header.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/json.h"
#include "data/models/partner.h"
#include "data/models/product.h"

namespace corvel::test {

// A small shop: VAT 20 % added to prices (1), VAT 10 % included in prices (2), an exempt rate (3) and 10 % added
// (4). Fiscal position 5 exempts both VATs; 6 turns the included 10 % into the added one. Pricelist 1 takes
// 10 % off everything; pricelist 2 has no rule.
inline Json shopBoot() {
    // The till starts on pricelist 2, which has no item, and cash rounding is off although a 0.05
    // step is defined, so both need a test to turn them on. Taxes 2 and 4 share tax group 2, which
    // puts the 10 % in the same group whether it is included or added. Tests edit keys of this
    // Json by name, so renaming one here means changing them too.
    return Json::parse(R"({
      "company": {"id": 1, "name": "Shop", "tax_calculation_rounding_method": "round_per_line"},
      "currency": {"id": 1, "name": "EUR", "symbol": "€", "position": "after", "rounding": 0.01,
                   "decimal_places": 2},
      "config": {"id": 3, "name": "Till", "use_pricelist": true, "pricelist_id": 2, "cash_rounding": false,
                 "only_round_cash_method": false},
      "user": {"id": 2, "name": "Admin"},
      "pricelists": [{"id": 1, "name": "Ten off"}, {"id": 2, "name": "Public"}],
      "pricelist_items": [
        {"id": 11, "pricelist_id": 1, "applied_on": "3_global", "product_tmpl_id": false, "product_id": false,
         "categ_id": false, "min_quantity": 0, "date_start": false, "date_end": false,
         "compute_price": "percentage", "base": "list_price", "base_pricelist_id": false, "fixed_price": 0,
         "percent_price": 10, "price_discount": 0, "price_markup": 0, "price_round": 0, "price_surcharge": 0,
         "price_min_margin": 0, "price_max_margin": 0}],
      "fiscal_positions": [
        {"id": 5, "name": "Export", "tax_map": {"1": [3], "2": [3]}},
        {"id": 6, "name": "Added", "tax_map": {"2": [4]}}],
      "taxes": [
        {"id": 1, "name": "VAT 20", "amount_type": "percent", "amount": 20, "price_include": false,
         "tax_group_id": 1, "tax_group_name": "VAT 20", "tax_group_sequence": 1},
        {"id": 2, "name": "VAT 10 incl", "amount_type": "percent", "amount": 10, "price_include": true,
         "tax_group_id": 2, "tax_group_name": "VAT 10", "tax_group_sequence": 2},
        {"id": 3, "name": "Exempt", "amount_type": "percent", "amount": 0, "price_include": false,
         "tax_group_id": 3, "tax_group_name": "Exempt", "tax_group_sequence": 3},
        {"id": 4, "name": "VAT 10", "amount_type": "percent", "amount": 10, "price_include": false,
         "tax_group_id": 2, "tax_group_name": "VAT 10", "tax_group_sequence": 2}],
      "product_categories": [{"id": 1, "parent_path": "1/"}],
      "cash_rounding": {"rounding": 0.05, "rounding_method": "HALF-UP", "strategy": "add_invoice_line"},
      "decimal_precision": {"product_price": 2}
    })");
}

// The template id is the product id plus 1000, so product 1 has template 1001 and a mix-up of the
// two ids can't match by accident among small ids. toWeight marks goods whose lines stay apart
// even when a merge is asked for.
inline Product product(int64_t id, double price, std::vector<int64_t> taxes = {}, bool toWeight = false) {
    return Product(Json{{"id", id},
                        {"display_name", "Product " + std::to_string(id)},
                        {"product_tmpl_id", id + 1000},
                        {"lst_price", price},
                        {"standard_price", 0},
                        {"categ_id", 1},
                        {"taxes_id", taxes},
                        {"to_weight", toWeight}});
}

inline Partner customer(int64_t id = 7, const char* name = "Nadia") {
    return Partner(Json{{"id", id}, {"name", name}});
}

}  // namespace corvel::test
