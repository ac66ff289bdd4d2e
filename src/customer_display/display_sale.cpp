#include "customer_display/display_sale.h"

#include "customer_display/display_json.h"

namespace corvel {

Json DisplaySale::toJson() const {
    Json map = Json::object();
    map["reference"] = reference.toStdString();
    map["total"] = total;
    map["rounding"] = rounding;
    map["change"] = change;
    return map;
}

DisplaySale DisplaySale::fromJson(const Json& map) {
    DisplaySale sale;
    sale.reference = DisplayJson::strictText(map, "reference");
    sale.total = DisplayJson::strictNumber(map, "total");
    sale.rounding = DisplayJson::strictNumber(map, "rounding");
    sale.change = DisplayJson::strictNumber(map, "change");
    return sale;
}

}  // namespace corvel
