#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/json.h"

namespace corvel::test {

class ScriptedModule;

// One product as the module's product pages carry it.
Json productJson(int64_t id, const std::string& name, double price = 10.0);
// One customer as the module sends it.
Json partnerJson(int64_t id, const std::string& name, const std::string& phone = {}, const std::string& email = {},
                 const std::string& vat = {});
// One stock row of the module's stock pages.
Json stockJson(int64_t productId, double quantity);

// Scripts everything a whole synchronisation asks of the module, in one page each: the bootstrap, the products
// (all of them still listed), no images, the stock and the customers.
void scriptSynchronisation(ScriptedModule& module, const Json& bootstrap, const std::vector<Json>& products,
                           const std::vector<Json>& stock = {}, const std::vector<Json>& partners = {});

}  // namespace corvel::test
