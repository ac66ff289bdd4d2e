/*
 * Checks, over JSON-RPC against a running fake server, the shape and content of the answers a
 * workstation reads: the bootstrap data, paged products and stock, error replies, logins and
 * created records. Each server test starts its own FakeOdoo, because the expected ids and counts
 * depend on the generated data and on what the test itself has added. Most calls go through
 * executeKw and are judged by the "result" or "error" part of the reply, while call() names the
 * service and its arguments in full. The last test uses FakeDataSet directly, without a server.
 */
#include <gtest/gtest.h>

#include <set>

#include "fake_data_set.h"
#include "fake_odoo_test_support.h"

using corvel::test::FakeJson;
using corvel::test::FakeOdoo;
using corvel::test::refusalMessage;

namespace {

// Looks for the top-level keys first, then gathers the kinds found in each list into sets. A set
// compared with EXPECT_EQ must hold exactly those kinds, so a new kind in the data set fails here,
// while the count() checks accept further ones.
TEST(FakeOdooModule, BootstrapCarriesEveryPartOfAPointOfSale) {
    FakeOdoo odoo;
    odoo.start();
    const FakeJson boot = odoo.executeKw("load_bootstrap", {1})["result"];
    for (const char* key :
         {"company", "currency", "config", "user", "payment_methods", "pricelists", "pricelist_items",
          "fiscal_positions", "taxes", "pos_categories", "employees", "product_categories", "cash_rounding", "session",
          "decimal_precision", "loyalty", "barcode_nomenclature", "open_price_products"}) {
        // EXPECT rather than ASSERT, with the key printed, so one run names every missing part.
        EXPECT_TRUE(boot.contains(key)) << key;
    }
    const FakeJson& currency = boot["currency"];
    EXPECT_TRUE(currency["id"].is_number_integer());
    EXPECT_TRUE(currency["decimal_places"].is_number_integer());
    EXPECT_TRUE(currency["rounding"].is_number());
    EXPECT_EQ(boot["config"]["id"], 1);
    EXPECT_EQ(boot["session"]["state"], "opened");

    std::set<std::string> taxKinds, ruleKinds, computeKinds, methodTypes, barcodeTypes;
    for (const auto& t : boot["taxes"])
        taxKinds.insert(t["amount_type"]);
    for (const auto& i : boot["pricelist_items"]) {
        ruleKinds.insert(i["applied_on"]);
        // Price method and base are joined, as in "formula/pricelist", because the pairing
        // matters: two separate sets would not show that formula rules exist on both the pricelist
        // and the standard_price base.
        computeKinds.insert(i["compute_price"].get<std::string>() + "/" + i["base"].get<std::string>());
    }
    for (const auto& m : boot["payment_methods"])
        methodTypes.insert(m["type"]);
    for (const auto& r : boot["barcode_nomenclature"]["rules"])
        barcodeTypes.insert(r["type"]);
    EXPECT_EQ(taxKinds, (std::set<std::string>{"percent", "fixed", "division", "group"}));
    EXPECT_EQ(ruleKinds, (std::set<std::string>{"0_product_variant", "1_product", "2_product_category", "3_global"}));
    EXPECT_TRUE(computeKinds.count("formula/pricelist") && computeKinds.count("formula/standard_price") &&
                computeKinds.count("fixed/list_price") && computeKinds.count("percentage/list_price"));
    EXPECT_EQ(methodTypes, (std::set<std::string>{"cash", "bank", "pay_later"}));
    EXPECT_TRUE(barcodeTypes.count("weight") && barcodeTypes.count("price") && barcodeTypes.count("discount") &&
                barcodeTypes.count("client") && barcodeTypes.count("cashier") && barcodeTypes.count("alias"));
    bool withPin = false, withoutPin = false;
    // The conditional yields one of the two variables itself, and the assignment then sets it. The
    // loop thus proves that employees with and without a PIN both exist.
    for (const auto& e : boot["employees"])
        (e["has_pin"] == true ? withPin : withoutPin) = true;
    EXPECT_TRUE(withPin && withoutPin);
    int maxDepth = 0;
    for (const auto& c : boot["product_categories"]) {
        const std::string path = c["parent_path"];
        // Counts the slashes of the path as its depth: "1/4/9/" has three, so it stands for a
        // category two levels below its root. The deepest category must have exactly three.
        maxDepth = std::max(maxDepth, static_cast<int>(std::count(path.begin(), path.end(), '/')));
    }
    EXPECT_EQ(maxDepth, 3);

    const FakeJson configs = odoo.executeKw("list_configs", FakeJson::array())["result"];
    ASSERT_EQ(configs.size(), 2u);
    // Both points of sale are listed, including the one closed to workstations. Its missing
    // session is the value false, not null or an absent key.
    EXPECT_EQ(configs[0]["desktop_enabled"], true);
    EXPECT_EQ(configs[1]["desktop_enabled"], false);
    EXPECT_EQ(configs[1]["session"], false);
}

// Follows next_offset as a client would. With 120 products and a limit of 50 the pages hold 50, 50
// and 20 records, hence the three pages expected.
TEST(FakeOdooModule, ProductsAndStockComeInStablePages) {
    corvel::test::FakeOdooOptions options;
    options.size = 120;
    FakeOdoo odoo(options);
    odoo.start();
    std::set<int64_t> seen;
    // Kept as a JSON value because it changes type: an integer while pages remain, then false.
    // is_number_integer() is false for a boolean, which ends the loop.
    FakeJson offset = 0;
    int pages = 0;
    while (offset.is_number_integer()) {
        const FakeJson page =
            odoo.executeKw("load_products", {1}, {{"offset", offset}, {"limit", 50}, {"since", false}})["result"];
        EXPECT_EQ(page["total"], 120);
        EXPECT_TRUE(page["server_time"].is_string());
        for (const auto& p : page["records"]) {
            // insert() reports false for an id already met, so a product served on two pages fails
            // here. Together with the final size of 120 this shows that none is repeated and none
            // is left out.
            EXPECT_TRUE(seen.insert(p["id"].get<int64_t>()).second);
            EXPECT_TRUE(p["packagings"].is_array());
            EXPECT_TRUE(p["product_tmpl_id"].is_number_integer());
        }
        offset = page["next_offset"];
        ++pages;
    }
    EXPECT_EQ(pages, 3);
    EXPECT_EQ(offset, false);
    EXPECT_EQ(seen.size(), 120u);
    EXPECT_EQ(odoo.executeKw("load_product_ids", {1})["result"].size(), 120u);

    const FakeJson recent = odoo.executeKw("load_products", {1},
                                           {{"offset", 0}, {"limit", 500}, {"since", "2026-01-01 00:00:00"}})["result"];
    // Strictly between 0 and 120: the date must let some products through and hold others back, or
    // the filter would not be tested.
    EXPECT_GT(recent["total"].get<int>(), 0);
    EXPECT_LT(recent["total"].get<int>(), 120);
    // Comparing the texts is enough, as "YYYY-MM-DD hh:mm:ss" sorts in time order.
    for (const auto& p : recent["records"])
        EXPECT_GE(p["write_date"].get<std::string>(), "2026-01-01 00:00:00");

    // The limit of 1000 is far above the 120 products, so one page holds everything and
    // next_offset is false at once.
    const FakeJson stock =
        odoo.executeKw("load_stock", {1}, {{"product_ids", false}, {"offset", 0}, {"limit", 1000}})["result"];
    ASSERT_FALSE(stock["records"].empty());
    EXPECT_TRUE(stock["records"][0]["qty_available"].is_number());
    EXPECT_EQ(stock["next_offset"], false);

    const FakeJson images = odoo.executeKw("load_images", {1, {4, 6}}, {{"size", 128}})["result"];
    ASSERT_EQ(images.size(), 2u);
    EXPECT_TRUE(images[0]["image"].is_string());  // product 4 has a picture
    EXPECT_EQ(images[1]["image"], false);         // product 6 has none
    // Asks the model pos.category itself instead of the companion module. The nested braces build
    // the positional arguments: a list with one domain, which holds the single condition that id
    // is 1 or 2.
    const FakeJson categories = odoo.call("object", "execute_kw",
                                          {FakeOdoo::db,
                                           FakeOdoo::uid,
                                           FakeOdoo::password,
                                           "pos.category",
                                           "search_read",
                                           {{{"id", "in", {1, 2}}}},
                                           {{"fields", {"image_128"}}}})["result"];
    ASSERT_EQ(categories.size(), 2u);
    EXPECT_TRUE(categories[0]["image_128"].is_string());
    EXPECT_EQ(categories[1]["image_128"], false);
}

// Failures raised by the server arrive under error.data, with the Python exception class as "name"
// and its text as "message". A wrong password at authenticate is the exception: it is an ordinary
// result of false, whereas the same password in execute_kw raises AccessDenied.
TEST(FakeOdooModule, ErrorShapesOfOdooItself) {
    FakeOdoo odoo;
    odoo.start();
    auto name = [](const FakeJson& reply) { return reply["error"]["data"]["name"].get<std::string>(); };
    auto message = [](const FakeJson& reply) { return reply["error"]["data"]["message"].get<std::string>(); };

    EXPECT_EQ(
        odoo.call("common", "authenticate", {FakeOdoo::db, FakeOdoo::login, "wrong", FakeJson::object()})["result"],
        false);
    EXPECT_EQ(odoo.call("common", "authenticate",
                        {FakeOdoo::db, FakeOdoo::login, FakeOdoo::password, FakeJson::object()})["result"],
              FakeOdoo::uid);
    const FakeJson badSecret = odoo.call("object", "execute_kw",
                                         {FakeOdoo::db, FakeOdoo::uid, "wrong", "corvel.pos.api", "get_server_info",
                                          FakeJson::array(), FakeJson::object()});
    EXPECT_EQ(name(badSecret), "odoo.exceptions.AccessDenied");
    const FakeJson noDb =
        odoo.call("common", "authenticate", {"nope", FakeOdoo::login, FakeOdoo::password, FakeJson::object()});
    EXPECT_EQ(name(noDb), "psycopg2.OperationalError");
    EXPECT_NE(message(noDb).find("does not exist"), std::string::npos);
    const FakeJson unknownMethod = odoo.executeKw("brand_new_method", {1});
    EXPECT_EQ(name(unknownMethod), "builtins.AttributeError");
    EXPECT_NE(message(unknownMethod).find("corvel.pos.api"), std::string::npos);
    // The last argument replaces the model the call is addressed to, so the refusal concerns the
    // object and not the method.
    const FakeJson unknownModel = odoo.executeKw("search_read", FakeJson::array(), FakeJson::object(), "corvel.other");
    EXPECT_EQ(message(unknownModel), "Object corvel.other doesn't exist");
    // User 7 logs in with a valid password but has no point of sale rights. list_configs is
    // refused, yet get_server_info still answers with is_pos_user false, so a client can tell this
    // case from a bad login.
    const FakeJson notPosUser = odoo.call("object", "execute_kw",
                                          {FakeOdoo::db, 7, FakeOdoo::otherPassword, "corvel.pos.api", "list_configs",
                                           FakeJson::array(), FakeJson::object()});
    EXPECT_EQ(name(notPosUser), "odoo.exceptions.AccessError");
    // The access message spans several lines, which a client showing it must expect.
    EXPECT_NE(message(notPosUser).find('\n'), std::string::npos);
    EXPECT_EQ(odoo.call("object", "execute_kw",
                        {FakeOdoo::db, 7, FakeOdoo::otherPassword, "corvel.pos.api", "get_server_info",
                         FakeJson::array(), FakeJson::object()})["result"]["user"]["is_pos_user"],
              false);
    EXPECT_EQ(odoo.call("db", "list", FakeJson::array())["result"], FakeJson({FakeOdoo::db}));
}

TEST(FakeOdooModule, PeopleAndRecords) {
    FakeOdoo odoo;
    odoo.start();
    // A rejected PIN is a normal result with a code, not an error reply, so the lambda can read
    // "result" in each case.
    auto login = [&](int employee, const std::string& pin) {
        return odoo.executeKw("employee_login", {1},
                              {{"employee_id", employee}, {"pin", pin}, {"badge", false}})["result"];
    };
    EXPECT_EQ(login(2, "0000")["ok"], true);
    EXPECT_EQ(login(3, "")["ok"], true);  // no PIN set
    EXPECT_EQ(login(2, "9999")["code"], "BAD_PIN");
    // The wrong PIN above was the first try and these are the second to fourth. The fifth must
    // answer PIN_LOCKED, and from then on the right PIN is turned away too.
    for (int i = 0; i < 3; ++i)
        login(2, "9999");
    EXPECT_EQ(login(2, "9999")["code"], "PIN_LOCKED");
    EXPECT_EQ(login(2, "0000")["code"], "PIN_LOCKED");

    const FakeJson created =
        odoo.executeKw("create_partner", {1, {{"name", "Nouveau Client"}, {"phone", "0600"}}})["result"];
    EXPECT_TRUE(created["id"].is_number_integer());
    // The lower-case search must find "Nouveau Client", so case is ignored. Exactly one match also
    // means that no generated customer fits the word.
    const FakeJson found = odoo.executeKw("search_partners", {1, "nouveau"}, {{"limit", 30}})["result"];
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]["id"], created["id"]);
    EXPECT_TRUE(
        refusalMessage(odoo.executeKw("create_partner", {1, {{"name", " "}}})).starts_with("[CORVEL:VALIDATION]"));

    // The keys the till sends: a price with or without its taxes, "tax_ids" (absent: the default taxes),
    // "pos_categ_id", "is_storable".
    const FakeJson product =
        odoo.executeKw("create_product", {1, {{"name", "Article créé"}, {"price", 3.5}}})["result"];
    // The generated products take ids 1 to 200 at the default size, so the first one created gets
    // 201.
    EXPECT_EQ(product["id"], 201);
    EXPECT_EQ(product["lst_price"], 3.5) << "a price with the default tax, included in it";
    EXPECT_EQ(product["taxes_id"], FakeJson({1}));
    EXPECT_EQ(product["pos_categ_ids"], FakeJson::array());
    const FakeJson excluded = odoo.executeKw("create_product", {1,
                                                                {{"name", "Huile"},
                                                                 {"price", 12.5},
                                                                 {"price_includes_tax", false},
                                                                 {"tax_ids", {2}},
                                                                 {"pos_categ_id", 3},
                                                                 {"is_storable", true}}})["result"];
    EXPECT_EQ(excluded["lst_price"], 12.5) << "without its tax, which is not included";
    EXPECT_EQ(excluded["taxes_id"], FakeJson({2}));
    EXPECT_EQ(excluded["pos_categ_ids"], FakeJson({3}));
    EXPECT_EQ(excluded["is_storable"], true);
    const FakeJson included = odoo.executeKw(
        "create_product",
        {1, {{"name", "Miel"}, {"price", 12}, {"price_includes_tax", true}, {"tax_ids", {2}}}})["result"];
    // The price is stored without the tax: 12 / 1.10 = 10.909, rounded to 10.91.
    EXPECT_EQ(included["lst_price"], 10.91) << "12,00 with 10 % on top of it";
    const FakeJson untaxed = odoo.executeKw(
        "create_product", {1, {{"name", "Pain"}, {"price", 2}, {"tax_ids", FakeJson::array()}}})["result"];
    EXPECT_EQ(untaxed["taxes_id"], FakeJson::array());
    EXPECT_EQ(untaxed["lst_price"], 2.0);
    // Four products were created above, 201 to 204, and the id list must end with the newest.
    EXPECT_EQ(odoo.executeKw("load_product_ids", {1})["result"].back(), 204);
    EXPECT_TRUE(
        refusalMessage(
            odoo.executeKw("create_product",
                           {1, {{"name", "Doublon"}, {"barcode", corvel::fake::FakeDataSet::ean13("611000000004")}}}))
            .starts_with("[CORVEL:BARCODE_EXISTS]"));

    const FakeJson balance = odoo.executeKw("get_loyalty_balance", {1, 1001})["result"];
    EXPECT_EQ(balance[0]["program_id"], 1);
    EXPECT_TRUE(balance[0]["points"].is_number());

    // The second entry has no client_uuid and is left out of the answer. The list returned tells
    // the till which lines were accepted.
    const FakeJson accepted =
        odoo.executeKw("log_deleted_lines",
                       {1, {{{"client_uuid", "a"}, {"deletion_type", "line_deleted"}}, {{"nothing", 1}}}})["result"];
    EXPECT_EQ(accepted, FakeJson({"a"}));
}

// Sets a and b share a seed and must match record by record. Set c has another seed, and a single
// differing name is enough to show that the seed matters.
TEST(FakeDataSet, SameSeedAndSizeGiveTheSameData) {
    const corvel::fake::FakeDataSet a(7, 1000), b(7, 1000), c(8, 1000);
    ASSERT_EQ(a.productCount(), 1000);
    bool differs = false;
    for (size_t i = 0; i < 1000; ++i) {
        ASSERT_EQ(corvel::fake::FakeDataSet::productRecord(a.products()[i]),
                  corvel::fake::FakeDataSet::productRecord(b.products()[i]));
        differs = differs || a.products()[i].name != c.products()[i].name;
    }
    EXPECT_TRUE(differs);
    // Each flag stays true once one product meets its condition, so the final check asks for at
    // least one product of every sort.
    bool arabic = false, french = false, weighed = false, packaged = false, noBarcode = false;
    for (const auto& p : a.products()) {
        arabic = arabic || QString::fromStdString(p.name).contains(QChar(0x062D));  // ح
        french = french || QString::fromStdString(p.name).contains(QChar(0x00E9));  // é
        weighed = weighed || p.toWeight;
        packaged = packaged || !p.packagings.empty();
        noBarcode = noBarcode || p.barcode.empty();
        if (!p.barcode.empty()) {
            // Rebuilding the code from its first 12 digits must give back the whole barcode, which
            // proves the check digit. Products without a barcode are skipped, as there is nothing
            // to rebuild.
            ASSERT_EQ(corvel::fake::FakeDataSet::ean13(p.barcode.substr(0, 12)), p.barcode);
        }
    }
    EXPECT_TRUE(arabic && french && weighed && packaged && noBarcode);
}

}  // namespace
