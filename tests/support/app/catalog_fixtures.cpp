/*
 * Makes the JSON records the module would send and scripts a ScriptedModule to answer a whole
 * synchronisation with them. The record makers can be used alone or to fill the lists that
 * scriptSynchronisation takes.
 */
#include "support/app/catalog_fixtures.h"

#include "support/app/scripted_module.h"

namespace corvel::test {

Json productJson(int64_t id, const std::string& name, double price) {
    // Reference and barcode derive from the id, so distinct ids stay distinct in both: id 7 gives
    // "REF7" and "6110000000007". The last digit is not a computed check digit.
    return Json{{"id", id},
                {"display_name", name},
                {"name", name},
                {"default_code", "REF" + std::to_string(id)},
                {"barcode", std::to_string(6'110'000'000'000LL + id)},
                {"lst_price", price},
                {"taxes_id", Json::array()},
                {"pos_categ_ids", Json::array()},
                {"uom_id", Json::array({1, "Units"})},
                {"available_in_pos", true}};
}

Json partnerJson(int64_t id, const std::string& name, const std::string& phone, const std::string& email,
                 const std::string& vat) {
    // An empty argument becomes false, not an empty string, so readers must accept either type in
    // these fields.
    auto textOrFalse = [](const std::string& text) { return text.empty() ? Json(false) : Json(text); };
    return Json{{"id", id},
                {"name", name},
                {"display_name", name},
                {"phone", textOrFalse(phone)},
                {"mobile", false},
                {"email", textOrFalse(email)},
                {"vat", textOrFalse(vat)}};
}

Json stockJson(int64_t productId, double quantity) {
    return Json{
        {"id", productId}, {"qty_available", quantity}, {"virtual_available", quantity}, {"free_qty", quantity}};
}

void scriptSynchronisation(ScriptedModule& module, const Json& bootstrap, const std::vector<Json>& products,
                           const std::vector<Json>& stock, const std::vector<Json>& partners) {
    // Taken from the same products as the page below, so no product looks withdrawn. A product
    // without an "id" throws here.
    Json ids = Json::array();
    for (const Json& product : products) {
        ids.push_back(product.at("id"));
    }
    module.answer("load_bootstrap", bootstrap);
    // A false next_offset marks the last page, which ends the paging after one request.
    module.answer("load_products", Json{{"records", products},
                                        {"total", products.size()},
                                        {"next_offset", false},
                                        {"server_time", "2026-12-14 08:00:00"}});
    module.answer("load_product_ids", ids);
    module.answer("load_images", Json::array());
    module.answer("load_stock",
                  Json{{"records", stock}, {"next_offset", false}, {"server_time", "2026-12-14 08:00:00"}});
    module.answer("load_partners", Json(partners));
}

}  // namespace corvel::test
