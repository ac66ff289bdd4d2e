/*
 * Parses a fixed JSON literal at each call, so a test owns the value it gets and may change it
 * freely.
 */
#include "support/app/scan_fixtures.h"

namespace corvel::test {

Json shopNomenclature() {
    // The pattern ".*" matches every code, so it carries the highest sequence, 90, behind the
    // specific rules. In "21.....{NNDDD}" the N are whole digits and the D decimals: 01250 in that
    // place is 1.250 kg.
    return Json::parse(R"({"name": "Shop", "upc_ean_conv": "always", "rules": [
        {"name": "Cashier", "sequence": 10, "type": "cashier", "encoding": "any", "pattern": "041", "alias": "0"},
        {"name": "Customer", "sequence": 20, "type": "client", "encoding": "any", "pattern": "042", "alias": "0"},
        {"name": "Discount", "sequence": 30, "type": "discount", "encoding": "any", "pattern": "22{NN}", "alias": "0"},
        {"name": "Weight", "sequence": 40, "type": "weight", "encoding": "ean13", "pattern": "21.....{NNDDD}",
         "alias": "0"},
        {"name": "Price", "sequence": 50, "type": "price", "encoding": "ean13", "pattern": "23.....{NNNDD}",
         "alias": "0"},
        {"name": "Old code", "sequence": 60, "type": "alias", "encoding": "any", "pattern": "ALIAS2",
         "alias": "3760000000024"},
        {"name": "Product", "sequence": 90, "type": "product", "encoding": "any", "pattern": ".*", "alias": "0"}]})");
}

}  // namespace corvel::test
