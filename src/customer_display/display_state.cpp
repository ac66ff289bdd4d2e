/*
 * Writes a display state as a JSON message and reads one back, and sums the quantities of its
 * lines. toJson() writes each member, with null when there is no sale. fromJson() starts from the
 * inactive default and fills in what the message holds.
 */
#include "customer_display/display_state.h"

#include "core/json_type_error.h"
#include "customer_display/display_json.h"

namespace corvel {

double DisplayState::itemCount() const {
    double count = 0;
    for (const DisplayLine& line : lines) {
        count += line.qty;
    }
    return count;
}

Json DisplayState::toJson() const {
    Json message = Json::object();
    message["type"] = "state";
    message["active"] = active;
    Json list = Json::array();
    for (const DisplayLine& line : lines) {
        list.push_back(line.toJson());
    }
    message["lines"] = std::move(list);
    message["total"] = total;
    message["discount"] = discount;
    message["customer"] = customer.toStdString();
    message["sale"] = sale ? sale->toJson() : Json(nullptr);
    return message;
}

DisplayState DisplayState::fromJson(const Json& message) {
    DisplayState state;
    // Gives a pointer into message, or null for a missing key, so each use tests it first.
    auto member = [&](const char* key) -> const Json* {
        auto it = message.find(key);
        return it == message.end() ? nullptr : &*it;
    };
    const Json* active = member("active");
    // A missing or non-boolean value reads as inactive and does not throw.
    state.active = active && active->is_boolean() && active->get<bool>();
    // Missing and null both leave the list empty; another kind of value throws before any line is
    // read.
    if (const Json* lines = member("lines"); lines && !lines->is_null()) {
        if (!lines->is_array()) {
            throw JsonTypeError("display message: \"lines\" is not a list");
        }
        state.lines.reserve(lines->size());
        for (const Json& line : *lines) {
            state.lines.push_back(DisplayLine::fromJson(line));
        }
    }
    state.total = DisplayJson::strictNumber(message, "total");
    state.discount = DisplayJson::strictNumber(message, "discount");
    state.customer = DisplayJson::strictText(message, "customer");
    // The null that toJson() writes for no sale leaves the member unset, as does any other value
    // that is not an object.
    if (const Json* sale = member("sale"); sale && sale->is_object()) {
        state.sale = DisplaySale::fromJson(*sale);
    }
    return state;
}

}  // namespace corvel
