/*
 * Writes the last sale as JSON and reads it back under the same keys; the paid and due amounts are
 * left out, since they are computed from the figures sent.
 */
#include "customer_display/display_sale.h"

#include "customer_display/display_json.h"

namespace corvel {

Json DisplaySale::toJson() const {
    Json map = Json::object();
    map["reference"] = reference.toStdString();
    map["total"] = total;
    map["change"] = change;
    map["rounding"] = rounding;
    return map;
}

DisplaySale DisplaySale::fromJson(const Json& map) {
    DisplaySale sale;
    sale.reference = DisplayJson::strictText(map, "reference");
    sale.total = DisplayJson::strictNumber(map, "total");
    sale.change = DisplayJson::strictNumber(map, "change");
    sale.rounding = DisplayJson::strictNumber(map, "rounding");
    return sale;
}

}  // namespace corvel
