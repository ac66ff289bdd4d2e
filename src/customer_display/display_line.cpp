/*
 * Converts one sale line to and from a JSON object; both directions have to use the same keys,
 * because a missing member reads as its default instead of raising an error.
 */
#include "customer_display/display_line.h"

#include "core/json_type_error.h"
#include "customer_display/display_json.h"

namespace corvel {

Json DisplayLine::toJson() const {
    Json map = Json::object();
    map["name"] = name.toStdString();
    map["qty"] = qty;
    map["unit"] = unit;
    map["total"] = total;
    map["discount"] = discount;
    return map;
}

DisplayLine DisplayLine::fromJson(const Json& map) {
    // A null line is refused here, although a null member is accepted below.
    if (!map.is_object()) {
        throw JsonTypeError("display message: a line is not an object");
    }
    DisplayLine line;
    line.name = DisplayJson::strictText(map, "name");
    line.qty = DisplayJson::strictNumber(map, "qty");
    line.unit = DisplayJson::strictNumber(map, "unit");
    line.total = DisplayJson::strictNumber(map, "total");
    line.discount = DisplayJson::strictNumber(map, "discount");
    return line;
}

}  // namespace corvel
