/*
 * Builds the data of a made-up shop in memory from a seed and a number of products. The
 * constructor makes the reference data first, because the products take their categories from it,
 * then the products, the partners and the JSON text of each product. The random values come from
 * one generator whose state moves on with each draw, so an added, removed or reordered draw
 * changes what is generated after it. The lookups hand out references and pointers into the stored
 * data, and pictures are drawn at the first request and then kept.
 */
#include "fake_data_set.h"

#include "fake_pictures.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <algorithm>
#include <array>
#include <cstdio>

namespace corvel::fake {

namespace {

// config() returns a reference, so its "not found" value has to outlive the call.
const Json kNull;

// The sizes of the word lists go into the draws, so adding or removing a word can change the names
// a seed gives.
constexpr std::array kFrenchNouns = {
    "Café",         "Thé vert", "Huile d'olive", "Farine", "Sucre",      "Lait",     "Yaourt",       "Fromage",
    "Pain complet", "Biscuits", "Chocolat",      "Savon",  "Shampooing", "Lessive",  "Éponge",       "Bougie",
    "Riz",          "Pâtes",    "Confiture",     "Miel",   "Olives",     "Sardines", "Eau minérale", "Jus d'orange"};
constexpr std::array kFrenchQualifiers = {"bio",       "extra",       "nature", "premium",   "familial", "léger",
                                          "au citron", "à la menthe", "doux",   "classique", "fermier",  "artisanal"};
constexpr std::array kArabicNouns = {"حليب", "شاي أخضر", "زيت الزيتون", "دقيق", "سكر",   "قهوة",
                                     "جبن",  "خبز",      "عسل",         "أرز",  "صابون", "عصير برتقال"};
constexpr std::array kArabicQualifiers = {"طبيعي", "ممتاز", "عائلي", "بالنعناع", "كلاسيكي", "بلدي"};
constexpr std::array kFirstNames = {"Yasmine", "Karim",  "Sophie", "Omar",   "Fatima", "Hugo",  "Leïla",
                                    "Mehdi",   "Claire", "Nadia",  "Julien", "Salma",  "Amine", "Chloé"};
constexpr std::array kLastNames = {"Benali",  "El Idrissi", "Martin", "Alaoui",  "Dubois",  "Tazi",
                                   "Lefèvre", "Bennani",    "Moreau", "Chraibi", "Garnier", "Fassi"};
constexpr std::array kArabicNames = {"سعاد العلوي", "محمد الفاسي", "خديجة بناني", "يوسف التازي", "مريم الشرايبي"};
// The order counts: makePartners() picks the city by i % 8 and sets the country to France for
// remainders 6 and 7, which are the last two cities here. A new city must keep the two in step.
constexpr std::array kCities = {"Casablanca", "Rabat", "Marrakech", "Fès", "Tanger", "Agadir", "Lyon", "Paris"};

// Pads to two digits, 7 to "07", as the write dates need.
std::string two(int n) {
    char b[8];
    std::snprintf(b, sizeof b, "%02d", n);
    return b;
}

// Adds half a cent and cuts off the rest, which rounds amounts of zero or more: 12.346 becomes
// 1235.1, then 1235, then 12.35.
double cents(double v) {
    return static_cast<double>(static_cast<int64_t>(v * 100.0 + 0.5)) / 100.0;
}

// The group's id serves as its sequence too, and the name as the invoice label. includeBase makes
// the amount of this tax part of the base of the taxes that come after it.
Json makeTax(int64_t id, const char* name, const char* type, double amount, bool included, int64_t group,
             const char* groupName, int sequence, Json children = Json::array(), bool includeBase = false) {
    return Json{{"id", id},
                {"name", name},
                {"amount_type", type},
                {"amount", amount},
                {"price_include", included},
                {"include_base_amount", includeBase},
                {"is_base_affected", true},
                {"sequence", sequence},
                {"children_tax_ids", std::move(children)},
                {"tax_group_id", group},
                {"tax_group_name", groupName},
                {"tax_group_sequence", static_cast<int>(group)},
                {"invoice_label", name},
                {"has_negative_factor", false}};
}

// Returns the picture as base64 text, without a "data:" prefix.
std::string png(int size, uint32_t rgb, int stripe) {
    QImage img(size, size, QImage::Format_RGB32);
    img.fill(QColor::fromRgb(rgb));
    // A stripe per picture so that two pictures of one colour still differ.
    for (int y = 0; y < size; ++y) {
        // The stripe is an eighth of the width and is cut at the right edge: size 32 with stripe 3
        // whitens columns 3 to 6. The modulo keeps a large stripe number inside the picture.
        for (int x = stripe % size; x < std::min(size, stripe % size + size / 8); ++x) {
            img.setPixel(x, y, qRgb(255, 255, 255));
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return bytes.toBase64().toStdString();
}

}  // namespace

FakeDataSet::FakeDataSet(uint64_t seed, int productCount) : m_seed(seed), m_rng(seed * 0x9E3779B97F4A7C15ULL + 1) {
    // Has to come first: makeProducts() takes a remainder by the number of leaf categories, which
    // must not be zero.
    makeReferenceData();
    // A count outside the bounds is brought to the nearest one, not refused.
    makeProducts(std::clamp(productCount, kMinProducts, kMaxProducts));
    makePartners();
    // Written out before the first client comes, so the first pull of a big catalogue measures the client.
    m_productTexts.reserve(m_products.size());
    // The texts stand in the order of m_products, so index i is the product with id i + 1. They
    // are copies: a later change to a product would not show in its text.
    for (const auto& p : m_products) {
        m_productTexts.push_back(productRecord(p).dump());
    }
}

// Each call moves m_rng on, so the order of the calls is part of the data. The unsigned arithmetic
// may overflow and then wraps, as the mixing relies on.
uint64_t FakeDataSet::next() {
    // splitmix64: the same sequence on every platform, unlike the standard distributions.
    uint64_t z = (m_rng += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// Adds the check digit to twelve digits, weighted 1 and 3 in turn: "611000000004" sums to 6 + 3 +
// 1 + 12 = 22, so the digit is 8. The outer remainder turns a 10 into 0 when the sum ends in 0.
// The input must be digits, which is not checked, and a shorter one gives a shorter code.
std::string FakeDataSet::ean13(const std::string& twelve) {
    int sum = 0;
    for (size_t i = 0; i < 12 && i < twelve.size(); ++i) {
        const int d = twelve[i] - '0';
        sum += (i % 2 == 0) ? d : 3 * d;
    }
    return twelve.substr(0, 12) + static_cast<char>('0' + (10 - sum % 10) % 10);
}

// The records point at each other by plain numbers: fiscal positions and product tax sets name
// taxes, pricelist items and loyalty rewards name products, and configurations name payment
// methods, pricelists and employees. Renumbering one means following its uses, here and in
// makeProducts() and makePartners().
void FakeDataSet::makeReferenceData() {
    // Made before the payment methods, as the card method copies it.
    m_terminalLogo = png(32, 0x1E40AF, 3);
    m_company = {{"id", 1},
                 {"name", "Corvel Démo SARL"},
                 {"street", "12 rue des Orangers"},
                 {"street2", "Quartier Gauthier"},
                 {"zip", "20000"},
                 {"city", "Casablanca"},
                 {"country_name", "Maroc"},
                 {"email", "contact@corvel-demo.ma"},
                 {"phone", "+212 522 00 00 00"},
                 {"vat", "MA12345678"},
                 {"website", "https://www.corvel-demo.ma"},
                 {"company_registry", "RC 123456"},
                 {"logo", FakePictures::logo(64)},
                 {"tax_calculation_rounding_method", "round_per_line"}};
    m_currency = {{"id", 1},          {"name", "MAD"},      {"symbol", "DH"}, {"position", "after"},
                  {"rounding", 0.01}, {"decimal_places", 2}};

    // Tax 1 is the one whose amount is already inside the price; the others are added. Tax 6 is a
    // group without an amount of its own: its child 4 comes before 5 by sequence and enters its
    // base, so a price of 10.00 becomes 10.50, and 20% of that is 2.10, 12.60 in total.
    m_taxes = Json::array({makeTax(1, "TVA 20% TTC", "percent", 20, true, 1, "TVA 20%", 10),
                           makeTax(2, "TVA 10%", "percent", 10, false, 2, "TVA 10%", 10),
                           makeTax(3, "TVA 5,5%", "percent", 5.5, false, 3, "TVA 5,5%", 10),
                           makeTax(4, "Écotaxe", "fixed", 0.5, false, 4, "Écotaxe", 5, Json::array(), true),
                           makeTax(5, "TVA 20%", "percent", 20, false, 1, "TVA 20%", 10),
                           makeTax(6, "Écotaxe + TVA 20%", "group", 0, false, 0, "", 10, Json::array({4, 5})),
                           makeTax(7, "TVA 0% export", "percent", 0, false, 5, "Exonéré", 10),
                           makeTax(8, "Timbre 7%", "division", 7, false, 6, "Timbre", 20)});

    // The map goes from a product's tax to the taxes that replace it, with ids as text because
    // JSON keys are strings. Position 1 turns four taxes into the 0% one, position 2 swaps the
    // included 20% for the added one, and the empty list of position 3 removes tax 2.
    m_fiscalPositions =
        Json::array({{{"id", 1}, {"name", "Export"}, {"tax_map", {{"1", {7}}, {"2", {7}}, {"3", {7}}, {"5", {7}}}}},
                     {{"id", 2}, {"name", "Client professionnel (HT)"}, {"tax_map", {{"1", {5}}}}},
                     {{"id", 3}, {"name", "Exonération TVA 10%"}, {"tax_map", {{"2", Json::array()}}}}});

    m_pricelists = Json::array({{{"id", 1}, {"name", "Tarif public"}},
                                {{"id", 2}, {"name", "Tarif revendeur"}},
                                {{"id", 3}, {"name", "Promotions"}},
                                {{"id", 4}, {"name", "Grossiste (sur revendeur)"}}});
    // Gives each rule the full set of fields with neutral values, false for an unset link or date,
    // so that the rules below state just what makes them differ.
    auto item = [](int64_t id, int64_t pl, const char* appliedOn, const char* compute) {
        return Json{{"id", id},
                    {"pricelist_id", pl},
                    {"applied_on", appliedOn},
                    {"product_tmpl_id", false},
                    {"product_id", false},
                    {"categ_id", false},
                    {"min_quantity", 0},
                    {"date_start", false},
                    {"date_end", false},
                    {"compute_price", compute},
                    {"base", "list_price"},
                    {"base_pricelist_id", false},
                    {"fixed_price", 0},
                    {"percent_price", 0},
                    {"price_discount", 0},
                    {"price_markup", 0},
                    {"price_round", 0},
                    {"price_surcharge", 0},
                    {"price_min_margin", 0},
                    {"price_max_margin", 0}};
    };
    Json items = Json::array();
    // The rules of list 2 go from narrow to wide: one variant, one product template, one category,
    // then everything. A product can match several of them, so the client has to choose between
    // them.
    Json i1 = item(1, 2, "0_product_variant", "fixed");
    i1["product_id"] = 4;
    i1["fixed_price"] = 9.9;
    Json i2 = item(2, 2, "1_product", "percentage");
    i2["product_tmpl_id"] = 5;
    i2["percent_price"] = 10;
    // Category 2 is a middle one, and its leaves 3 and 4 fall under it through their parent path.
    // Taken in the order discount, rounding, surcharge, a price of 100.30 becomes 85.255, then
    // 85.50, then 85.49, before the margins bound it.
    Json i3 = item(3, 2, "2_product_category", "formula");
    i3["categ_id"] = 2;
    i3["price_discount"] = 15;
    i3["price_round"] = 0.5;
    i3["price_surcharge"] = -0.01;
    i3["price_min_margin"] = 1;
    i3["price_max_margin"] = 50;
    // Starts from the cost instead of the list price: a cost of 10 with a markup of 30 gives 13.
    Json i4 = item(4, 2, "3_global", "formula");
    i4["base"] = "standard_price";
    i4["price_markup"] = 30;
    // Both rules of list 3 are global; one depends on the quantity, 20% off from 10 pieces, and
    // the other on the date.
    Json i5 = item(5, 3, "3_global", "percentage");
    i5["min_quantity"] = 10;
    i5["percent_price"] = 20;
    Json i6 = item(6, 3, "3_global", "percentage");
    i6["date_start"] = "2026-01-01 00:00:00";
    i6["date_end"] = "2026-12-31 22:59:59";
    i6["percent_price"] = 5;
    // Builds on the result of list 2, so the client has to work out that list first: product 4
    // costs 9.90 there and 9.405 here, before any rounding.
    Json i7 = item(7, 4, "3_global", "formula");
    i7["base"] = "pricelist";
    i7["base_pricelist_id"] = 2;
    i7["price_discount"] = 5;
    m_pricelistItems = Json::array({i1, i2, i3, i4, i5, i6, i7});

    // Three levels of categories: 4 roots, 2 children each, 2 grandchildren each.
    constexpr std::array roots = {"Épicerie", "Boissons - مشروبات", "Hygiène", "Maison"};
    constexpr std::array mids = {"Essentiels", "Sélection"};
    constexpr std::array leaves = {"Vrac", "Emballé"};
    m_posCategories = Json::array();
    m_productCategories = Json::array();
    int64_t nextId = 1;
    for (size_t r = 0; r < roots.size(); ++r) {
        const int64_t rootId = nextId++;
        m_posCategories.push_back({{"id", rootId},
                                   {"name", roots[r]},
                                   {"parent_id", false},
                                   {"sequence", r + 1},
                                   {"color", static_cast<int>(r) + 1}});
        // The path lists the ancestors and the category itself, each followed by a slash, as in
        // "1/2/3/". With the closing slash a test for the start "1/" does not take in category 10.
        m_productCategories.push_back({{"id", rootId}, {"parent_path", std::to_string(rootId) + "/"}});
        for (size_t m = 0; m < mids.size(); ++m) {
            const int64_t midId = nextId++;
            m_posCategories.push_back({{"id", midId},
                                       {"name", std::string(roots[r]) + " / " + mids[m]},
                                       {"parent_id", rootId},
                                       {"sequence", m + 1},
                                       {"color", 0}});
            m_productCategories.push_back(
                {{"id", midId}, {"parent_path", std::to_string(rootId) + "/" + std::to_string(midId) + "/"}});
            for (size_t l = 0; l < leaves.size(); ++l) {
                const int64_t leafId = nextId++;
                m_posCategories.push_back({{"id", leafId},
                                           {"name", leaves[l]},
                                           {"parent_id", midId},
                                           {"sequence", l + 1},
                                           {"color", static_cast<int>(l) + 5}});
                m_productCategories.push_back({{"id", leafId},
                                               {"parent_path", std::to_string(rootId) + "/" + std::to_string(midId) +
                                                                   "/" + std::to_string(leafId) + "/"}});
                // Products are placed in leaves alone; this list, 16 long at the end, is what they
                // are dealt over.
                m_leafCategories.push_back(leafId);
            }
        }
    }

    // One method for each path at the till: cash, a bank transfer without a terminal, a card with
    // one, and a customer account. Cash is the one counted in the drawer, and the account is the
    // one that splits its transactions.
    m_paymentMethods = Json::array({{{"id", 1},
                                     {"name", "Espèces"},
                                     {"type", "cash"},
                                     {"is_cash_count", true},
                                     {"supported", true},
                                     {"terminal", false},
                                     {"terminal_logo", false},
                                     {"split_transactions", false}},
                                    {{"id", 2},
                                     {"name", "Virement bancaire"},
                                     {"type", "bank"},
                                     {"is_cash_count", false},
                                     {"supported", true},
                                     {"terminal", false},
                                     {"terminal_logo", false},
                                     {"split_transactions", false}},
                                    {{"id", 3},
                                     {"name", "Carte bancaire"},
                                     {"type", "bank"},
                                     {"is_cash_count", false},
                                     {"supported", true},
                                     {"terminal", "payzone"},
                                     {"terminal_logo", m_terminalLogo},
                                     {"split_transactions", false}},
                                    {{"id", 4},
                                     {"name", "Compte client"},
                                     {"type", "pay_later"},
                                     {"is_cash_count", false},
                                     {"supported", true},
                                     {"terminal", false},
                                     {"terminal_logo", false},
                                     {"split_transactions", true}}});

    // To steps of 0.05: 12.37 becomes 12.35 and 12.38 becomes 12.40. The configurations limit it
    // to cash with only_round_cash_method.
    m_cashRounding = {{"rounding", 0.05}, {"rounding_method", "HALF-UP"}, {"strategy", "add_invoice_line"}};

    // One point for each unit of money, from an amount of 10 with tax: an order of 150 earns 150
    // points, enough for the first reward but not for the second. The 5% of the second stops at
    // 50, which an order of 1000 reaches. Both rewards book their line on product 2, which
    // makeProducts() leaves without tax.
    m_loyalty = {{"available", true},
                 {"programs", Json::array({{{"id", 1},
                                            {"name", "Carte fidélité Corvel"},
                                            {"point_name", "Points"},
                                            {"rules", Json::array({{{"id", 1},
                                                                    {"mode", "money"},
                                                                    {"amount", 1},
                                                                    {"minimum_qty", 0},
                                                                    {"minimum_amount", 10},
                                                                    {"tax_mode", "incl"},
                                                                    {"all_products", true},
                                                                    {"product_ids", Json::array()}}})},
                                            {"rewards", Json::array({{{"id", 1},
                                                                      {"description", "Remise de 10 DH"},
                                                                      {"type", "discount"},
                                                                      {"required_points", 100},
                                                                      {"clear_wallet", false},
                                                                      {"discount", 10},
                                                                      {"discount_mode", "per_order"},
                                                                      {"applicability", "order"},
                                                                      {"max_amount", 0},
                                                                      {"all_discount_products", true},
                                                                      {"discount_product_ids", Json::array()},
                                                                      {"reward_product_ids", Json::array()},
                                                                      {"reward_product_qty", 1},
                                                                      {"discount_line_product_id", 2}},
                                                                     {{"id", 2},
                                                                      {"description", "5 % sur la commande"},
                                                                      {"type", "discount"},
                                                                      {"required_points", 200},
                                                                      {"clear_wallet", false},
                                                                      {"discount", 5},
                                                                      {"discount_mode", "percent"},
                                                                      {"applicability", "order"},
                                                                      {"max_amount", 50},
                                                                      {"all_discount_products", true},
                                                                      {"discount_product_ids", Json::array()},
                                                                      {"reward_product_ids", Json::array()},
                                                                      {"reward_product_qty", 1},
                                                                      {"discount_line_product_id", 2}}})}}})}};

    // The patterns are meant to be tried by rising sequence, and the last one accepts any code, so
    // a new rule needs a sequence below 90. In the weight pattern five digits name the product and
    // five give the weight: 21 00007 01250 is product 7 at 1.250 kg. The price pattern has three
    // digits before the decimals, so 01250 is 12.50 there. The alias stands for the barcode
    // makeProducts() gives product 4.
    m_nomenclature = {{"name", "Nomenclature Corvel"},
                      {"upc_ean_conv", "always"},
                      {"rules", Json::array({
                                    {{"name", "Caissier"},
                                     {"sequence", 10},
                                     {"type", "cashier"},
                                     {"encoding", "any"},
                                     {"pattern", "041"},
                                     {"alias", "0"}},
                                    {{"name", "Client"},
                                     {"sequence", 20},
                                     {"type", "client"},
                                     {"encoding", "any"},
                                     {"pattern", "042"},
                                     {"alias", "0"}},
                                    {{"name", "Remise"},
                                     {"sequence", 30},
                                     {"type", "discount"},
                                     {"encoding", "any"},
                                     {"pattern", "22{NN}"},
                                     {"alias", "0"}},
                                    {{"name", "Article au poids"},
                                     {"sequence", 40},
                                     {"type", "weight"},
                                     {"encoding", "ean13"},
                                     {"pattern", "21.....{NNDDD}"},
                                     {"alias", "0"}},
                                    {{"name", "Article à prix"},
                                     {"sequence", 50},
                                     {"type", "price"},
                                     {"encoding", "ean13"},
                                     {"pattern", "23.....{NNNDD}"},
                                     {"alias", "0"}},
                                    {{"name", "Ancien code"},
                                     {"sequence", 60},
                                     {"type", "alias"},
                                     {"encoding", "any"},
                                     {"pattern", "ALIAS4"},
                                     {"alias", ean13("611000000004")}},
                                    {{"name", "Article"},
                                     {"sequence", 90},
                                     {"type", "product"},
                                     {"encoding", "any"},
                                     {"pattern", ".*"},
                                     {"alias", "0"}},
                                })}};

    // The configurations differ by id, name and the enabled flag, which also decides on employee
    // login and product creation. The lists of ids must name records that exist above and below.
    auto config = [&](int64_t id, const char* name, bool enabled) {
        return Json{{"id", id},
                    {"name", name},
                    {"desktop_enabled", enabled},
                    {"module_pos_hr", enabled},
                    {"corvel_offline_sales", true},
                    {"corvel_offline_max_pending", 50},
                    {"corvel_offline_max_amount", 5000.0},
                    {"corvel_deleted_lines", true},
                    {"corvel_allow_product_create", enabled},
                    {"corvel_close_requires_manager", true},
                    {"corvel_product_label", true},
                    {"corvel_sale_available", true},
                    {"corvel_sale_tax_ids", {1, 2, 3}},
                    {"corvel_default_sale_tax_ids", {1}},
                    {"corvel_open_price_product_ids", {1}},
                    {"corvel_settings_password_hash", false},
                    {"iface_tax_included", "total"},
                    {"iface_print_auto", false},
                    {"can_invoice", true},
                    {"cash_control", true},
                    {"cash_rounding", true},
                    {"only_round_cash_method", true},
                    {"use_pricelist", true},
                    {"pricelist_id", 1},
                    {"available_pricelist_ids", {1, 2, 3, 4}},
                    {"default_fiscal_position_id", false},
                    {"fiscal_position_ids", {1, 2, 3}},
                    {"manual_discount", true},
                    {"restrict_price_control", false},
                    {"receipt_header", "Bienvenue chez Corvel - مرحبا بكم"},
                    {"receipt_footer", "Merci de votre visite ! شكرا لزيارتكم"},
                    {"update_stock_at_closing", false},
                    {"stock_location_name", "WH/Stock"},
                    {"warehouse_name", "Entrepôt Casablanca"},
                    {"payment_method_ids", {1, 2, 3, 4}},
                    {"employee_ids", {1, 2, 3, 4}}};
    };
    // The second one starts disabled; enableEveryConfig() opens it.
    m_configs = {config(1, "Caisse principale", true), config(2, "Caisse annexe", false)};

    // These ids are the ones in each configuration's employee_ids, and the barcodes begin with
    // 041, the pattern of the cashier rule.
    m_employees = {{1, "Yasmine Benali", "manager", "1234", "0410000000017"},
                   {2, "Karim El Idrissi", "cashier", "0000", "0410000000024"},
                   {3, "سعاد العلوي", "cashier", "", "0410000000031"},
                   {4, "Hugo Martin", "cashier", "5678", "0410000000048"}};
    // The last two flags differ between the users: both set, the first alone, and neither.
    m_users = {{2, "admin", "admin", "Administrateur", true, true},
               {6, "caisse", "caisse", "Caisse Centre", true, false},
               {7, "compta", "compta", "Comptable", false, false}};
}

// Ids run from 1 to count without a gap, and product() relies on that. Most traits follow from the
// remainder of the id, so a test can name a product that has them whatever the seed; names, prices
// and stock are drawn.
void FakeDataSet::makeProducts(int count) {
    m_products.reserve(static_cast<size_t>(count));
    for (int i = 1; i <= count; ++i) {
        FakeProduct p;
        p.id = i;
        // Every tenth product is a second variant of the one before it.
        p.tmplId = (i > 4 && i % 10 == 0) ? i - 1 : i;
        const bool arabic = i % 4 == 0;
        // The first three have fixed parts to play: 1 is the product with an open price in the
        // configurations, 2 carries the loyalty discounts, and 3 is a combo. Their names take no
        // draw.
        if (i == 1) {
            p.name = "Article divers";
        } else if (i == 2) {
            p.name = "Remise fidélité";
        } else if (i == 3) {
            p.name = "Menu du jour";
            p.isCombo = true;
        } else if (arabic) {
            p.name = std::string(kArabicNouns[static_cast<size_t>(below(kArabicNouns.size()))]) + " " +
                     kArabicQualifiers[static_cast<size_t>(below(kArabicQualifiers.size()))];
        } else {
            p.name = std::string(kFrenchNouns[static_cast<size_t>(below(kFrenchNouns.size()))]) + " " +
                     kFrenchQualifiers[static_cast<size_t>(below(kFrenchQualifiers.size()))];
        }
        // The number makes the name unique, since the same two words can be drawn again.
        p.name += " " + std::to_string(i);
        // The weighed products are 7, 32, 57 and so on.
        p.toWeight = i > 3 && i % 25 == 7;
        p.uomName = p.toWeight ? "kg" : "Unité(s)";
        // Each thirteenth product goes without an internal code, which its record shows as false;
        // product 42 has "P000042".
        if (i % 13 != 0) {
            char code[16];
            std::snprintf(code, sizeof code, "P%06d", i);
            p.defaultCode = code;
        }
        // Room for twelve digits and the closing zero. It is used again for the packaging codes
        // below.
        char digits[16];
        // A scale's label holds five digits of the product: past 100,000 products a weighed one has no label
        // code, as two products sharing one would make the lookup of either a matter of order.
        if (p.toWeight && i < 100000) {
            // Product 7 gives 210000700000 and, with its check digit, 2100007000008. The five
            // zeros stand where a printed label has the weight, so the client must blank those
            // digits of a scanned label to find the product.
            std::snprintf(digits, sizeof digits, "21%05d00000", i);
            p.barcode = ean13(digits);
        } else if (i % 17 != 0 && i > 2) {
            // Products 1 and 2 and the unweighed multiples of 17 get no barcode. The prefix 611
            // keeps these codes clear of the patterns that start with 21, 22 and 23.
            std::snprintf(digits, sizeof digits, "611%09d", i);
            p.barcode = ean13(digits);
        }
        // The price is drawn first because the cost is a share of it: two draws of 0.5 give a
        // price of 101.00 and, at 0.4 + 0.2, a cost of 60.60.
        p.lstPrice = cents(1.0 + unit() * 200.0);
        p.standardPrice = cents(p.lstPrice * (0.4 + unit() * 0.4));
        // Deals the products over the leaves in turn: product 1 takes the second leaf, id 4, and
        // product 16 is back at the first, id 3.
        p.categId = m_leafCategories[static_cast<size_t>(i) % m_leafCategories.size()];
        static const std::vector<std::vector<int64_t>> taxSets = {{1}, {1}, {1}, {2}, {3}, {1, 4}, {6}, {8}, {}};
        // The remainder by nine picks the set: 0 to 2 give the included 20%, 5 adds the fixed tax
        // to it, 6 is the group, and 8 has no tax at all. Product 2 would get tax 1 and is set
        // apart, as the loyalty discounts are booked on it.
        p.taxIds = i == 2 ? std::vector<int64_t>{} : taxSets[static_cast<size_t>(i) % taxSets.size()];
        // Works because both category lists share their ids.
        p.posCategIds = {p.categId};
        p.isStorable = i > 3 && i % 5 != 0;
        p.hasImage = i % 3 != 0;
        // Packs of 6 and 24 for the multiples of 7 that have a barcode of their own; 119, being 7
        // times 17, has none. The prefixes 612 and 613 keep pack codes from meeting product codes.
        if (i > 3 && i % 7 == 0 && !p.barcode.empty()) {
            std::snprintf(digits, sizeof digits, "612%09d", i);
            p.packagings.emplace_back(ean13(digits), 6);
            std::snprintf(digits, sizeof digits, "613%09d", i);
            p.packagings.emplace_back(ean13(digits), 24);
        }
        // Write dates spread over 2025 and 2026, so that "since" selects a part of the catalogue.
        const int day = 1 + (i * 7) % 28;
        // The days stop at 28, so each date exists in whatever month it falls.
        const int month = 1 + (i * 5) % 12;
        const int year = i % 2 ? 2025 : 2026;
        // Product 7 gets "2025-12-22 07:07:00". With fixed widths and the year first, comparing
        // the strings compares the dates.
        p.writeDate =
            std::to_string(year) + "-" + two(month) + "-" + two(day) + " " + two(i % 24) + ":" + two(i % 60) + ":00";
        // Takes a draw for storable products alone, so changing which ones are storable also
        // changes the names and prices of those that follow.
        p.stockOnHand = p.isStorable ? static_cast<double>(below(200)) : 0;
        m_products.push_back(std::move(p));
    }
}

// The ids run from 1001 to 1120. As with the products, gaps and special cases follow from the
// position, and just the non-Arabic names take draws.
void FakeDataSet::makePartners() {
    const int count = 120;
    for (int i = 0; i < count; ++i) {
        const int64_t id = 1001 + i;
        const bool arabic = i % 5 == 4;
        const std::string name = arabic ? std::string(kArabicNames[static_cast<size_t>(i) % kArabicNames.size()])
                                        : std::string(kFirstNames[static_cast<size_t>(below(kFirstNames.size()))]) +
                                              " " + kLastNames[static_cast<size_t>(below(kLastNames.size()))];
        const std::string full = name + " " + std::to_string(id);
        char phone[32];
        // Each part is a remainder by 100, so it stays within its two digits.
        std::snprintf(phone, sizeof phone, "+212 6%02d %02d %02d %02d", i % 100, (i * 3) % 100, (i * 7) % 100,
                      (i * 11) % 100);
        char barcode[16];
        // Partner 1001 gets "0420000001001": the 042 is what the client rule of the nomenclature
        // looks for.
        std::snprintf(barcode, sizeof barcode, "042%010d", static_cast<int>(id));
        // A missing value is false, not an empty text. The phone is missing for each third partner
        // while the mobile is always there, the email for each fourth, and one in six has a tax
        // number. Partner 1004 is the first with the reseller pricelist, 1008 the first with
        // fiscal position 1 and 1009 the first with 2.
        Json r = {{"id", id},
                  {"display_name", full},
                  {"name", full},
                  {"phone", i % 3 == 0 ? Json(false) : Json(phone)},
                  {"mobile", phone},
                  {"email", i % 4 == 0 ? Json(false) : Json("client" + std::to_string(id) + "@exemple.ma")},
                  {"vat", i % 6 == 0 ? Json("MA" + std::to_string(90000000 + id)) : Json(false)},
                  {"street", std::to_string(1 + i) + " avenue Hassan II"},
                  {"street2", false},
                  {"zip", std::to_string(20000 + i * 10)},
                  {"city", kCities[static_cast<size_t>(i) % kCities.size()]},
                  {"country_name", i % 8 >= 6 ? "France" : "Maroc"},
                  {"pricelist_id", i % 10 == 3 ? Json(2) : Json(false)},
                  {"fiscal_position_id", i % 15 == 7 ? Json(1) : (i % 15 == 8 ? Json(2) : Json(false))},
                  {"barcode", barcode}};
        m_partners.push_back({std::move(r)});
    }
}

// Sets the two access flags alone: the second configuration still has corvel_allow_product_create
// false, as it was built.
void FakeDataSet::enableEveryConfig() {
    for (Json& c : m_configs) {
        c["desktop_enabled"] = true;
        c["module_pos_hr"] = true;
    }
}

// An unknown id gives a JSON null, so the caller checks is_null() before reading a field.
const Json& FakeDataSet::config(int64_t id) const {
    for (const auto& c : m_configs) {
        if (c["id"] == id) {
            return c;
        }
    }
    return kNull;
}

// Goes through the few records one by one. The pointer leads into m_paymentMethods and is null for
// an unknown id, as with tax(), employee() and user().
const Json* FakeDataSet::paymentMethod(int64_t id) const {
    for (const auto& m : m_paymentMethods) {
        if (m["id"] == id) {
            return &m;
        }
    }
    return nullptr;
}

const Json* FakeDataSet::tax(int64_t id) const {
    for (const auto& t : m_taxes) {
        if (t["id"] == id) {
            return &t;
        }
    }
    return nullptr;
}

const FakeEmployee* FakeDataSet::employee(int64_t id) const {
    for (const auto& e : m_employees) {
        if (e.id == id) {
            return &e;
        }
    }
    return nullptr;
}

const FakeUser* FakeDataSet::user(int64_t uid) const {
    for (const auto& u : m_users) {
        if (u.uid == uid) {
            return &u;
        }
    }
    return nullptr;
}

// Ids are positions plus one, so no search is needed even in a big catalogue. Zero, negative ids
// and ids past the end give null.
const FakeProduct* FakeDataSet::product(int64_t id) const {
    if (id >= 1 && id <= static_cast<int64_t>(m_products.size())) {
        return &m_products[static_cast<size_t>(id - 1)];
    }
    return nullptr;
}

// Turns empty texts and a zero category into false, which stands for "no value" in these records.
// The constructor calls this once for each product.
Json FakeDataSet::productRecord(const FakeProduct& p) {
    Json packagings = Json::array();
    for (const auto& [barcode, qty] : p.packagings) {
        packagings.push_back({{"barcode", barcode}, {"qty", qty}});
    }
    // The code goes in front when there is one: "[P000042] " and the name.
    const std::string display = p.defaultCode.empty() ? p.name : "[" + p.defaultCode + "] " + p.name;
    // The write date doubles as the stamp of the picture, so a product with a new date also
    // announces a new picture.
    return Json{{"id", p.id},
                {"display_name", display},
                {"name", p.name},
                {"barcode", p.barcode.empty() ? Json(false) : Json(p.barcode)},
                {"default_code", p.defaultCode.empty() ? Json(false) : Json(p.defaultCode)},
                {"uom_name", p.uomName},
                {"lst_price", p.lstPrice},
                {"standard_price", p.standardPrice},
                {"categ_id", p.categId ? Json(p.categId) : Json(false)},
                {"product_tmpl_id", p.tmplId},
                {"taxes_id", p.taxIds},
                {"pos_categ_ids", p.posCategIds},
                {"is_storable", p.isStorable},
                {"to_weight", p.toWeight},
                {"is_combo", p.isCombo},
                {"has_image", p.hasImage},
                {"image_stamp", p.hasImage ? Json(p.writeDate) : Json(false)},
                {"packagings", std::move(packagings)},
                {"write_date", p.writeDate}};
}

// Takes a position from 0, not an id: product 7 is at 6. An index past the end throws
// std::out_of_range.
const std::string& FakeDataSet::productText(size_t index) const {
    return m_productTexts.at(index);
}

// Products share 16 pictures by the remainder of their id, so a big catalogue needs few drawings.
// Const for the caller, but the first request for a picture adds it to the cache.
const std::string& FakeDataSet::imageBase64(int64_t id, int size) const {
    const int variant = static_cast<int>(id % 16);
    // Joins picture and size into one number: id 23 at size 128 is picture 7, key 70128. Sizes
    // have to stay below 10000, or two pairs could share a key.
    const int key = variant * 10000 + size;
    auto it = m_imageCache.find(key);
    if (it == m_imageCache.end()) {
        // The size is limited when drawing but not in the key, so 512 and 1000 are kept apart
        // though they hold the same picture.
        it = m_imageCache.emplace(key, FakePictures::product(variant, std::clamp(size, 16, 512))).first;
    }
    return it->second;
}

// The same picture as a JSON string, quotes included, ready to be put into an answer without
// encoding it again. The key must be built as in imageBase64().
const std::string& FakeDataSet::imageText(int64_t id, int size) const {
    const int key = static_cast<int>(id % 16) * 10000 + size;
    auto it = m_imageTextCache.find(key);
    if (it == m_imageTextCache.end()) {
        it = m_imageTextCache.emplace(key, Json(imageBase64(id, size)).dump()).first;
    }
    return it->second;
}

// Odd categories have a picture and even ones an empty text. Adding 1000 shifts the choice by 8 of
// the 16 pictures: category 1 shows picture 9, while product 1 shows picture 1.
std::string FakeDataSet::categoryImage(int64_t categoryId) const {
    return categoryId % 2 == 1 ? imageBase64(categoryId + 1000, 64) : std::string();
}

}  // namespace corvel::fake
