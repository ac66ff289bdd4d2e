#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/format_error.h"
#include "core/json_text.h"
#include "data/models/product.h"
#include "data/models/product_row_scan.h"

using namespace corvel;

namespace {

// What the catalogue reads of a stored row, by the full reader: the map, then its fields; none when the text is
// not JSON.
struct FullRead {
    std::optional<Json> map;
    ProductIndexFields fields;
};

FullRead fullRead(const std::string& text) {
    FullRead read;
    read.map = JsonText::parse(text);
    if (read.map) {
        read.fields = ProductIndexFields::read(*read.map);
    }
    return read;
}

// The row read as the till reads it at start-up must hold exactly what the full reader finds, or fail exactly when
// it fails.
void expectSameAsFullRead(const std::string& text) {
    const FullRead full = fullRead(text);
    std::optional<Product> fast;
    try {
        fast = Product::fromStoredText(text, "products.data");
    } catch (const FormatError& e) {
        EXPECT_FALSE(full.map) << "refused a row the full reader reads: " << text;
        EXPECT_STREQ(e.what(), "products.data is not JSON text");
        return;
    }
    ASSERT_TRUE(full.map) << "read a row the full reader refuses: " << text;
    const ProductIndexFields& a = fast->indexFields();
    const ProductIndexFields& b = full.fields;
    EXPECT_EQ(a.id, b.id) << text;
    EXPECT_EQ(a.combo, b.combo) << text;
    EXPECT_EQ(a.name, b.name) << text;
    EXPECT_EQ(a.barcode, b.barcode) << text;
    EXPECT_EQ(a.reference, b.reference) << text;
    EXPECT_EQ(a.posCategIds, b.posCategIds) << text;
    ASSERT_EQ(a.packagings.size(), b.packagings.size()) << text;
    for (size_t i = 0; i < a.packagings.size(); ++i) {
        EXPECT_EQ(a.packagings[i].data(), b.packagings[i].data()) << text;
    }
    EXPECT_EQ(fast->data(), *full.map) << text;
}

const std::string kOrdinary =
    R"({"id":12,"display_name":"[A12] Chaise été","name":"Chaise","barcode":"6111000000012","default_code":"A12",)"
    R"("uom_name":"Units","lst_price":150,"standard_price":80.5,"categ_id":[4,"All"],"product_tmpl_id":9,)"
    R"("taxes_id":[1,2],"pos_categ_ids":[3,5],"is_storable":true,"is_combo":false,"has_image":true,)"
    R"("packagings":[{"barcode":"6111000000029","qty":6},{"barcode":6111000000036}],"write_date":"2026-01-02 10:00:00"})";

}  // namespace

// A table of rows, from the ordinary to what only a damaged or unusual server would send: each read from its text
// gives what the full reader gives.
TEST(ProductRowScan, ReadsEachRowAsTheFullReaderDoes) {
    const std::vector<std::string> rows = {
        kOrdinary,
        // Odoo's false for texts and lists, null, absent members, an empty map.
        R"({"id":1,"display_name":false,"name":"Chair","barcode":false,"default_code":null,"pos_categ_ids":false,)"
        R"("is_combo":true,"packagings":false})",
        R"({"id":2})",
        R"({})",
        R"( { "id" : 7 , "name" : "Spaced" , "pos_categ_ids" : [ 1 , 2 ] } )",
        "{\n\t\"id\":8,\r\n\"name\":\"Lines\"}\n",
        // Numbers: 3 against 3.0, negative, zero, huge, exponents, in the id and in the category list.
        R"({"id":3.0,"name":"x","pos_categ_ids":[1.0,2,-3,0,-0]})",
        R"({"id":-4,"name":"neg"})",
        R"({"id":-0,"name":"zero"})",
        R"({"id":123456789012345678,"name":"long"})",
        R"({"id":9223372036854775807,"name":"max"})",
        R"({"id":18446744073709551615,"name":"unsigned"})",
        R"({"id":1e3,"name":"exp","pos_categ_ids":[1E2,2e-1,3]})",
        R"({"id":12,"lst_price":1.5e300,"name":"big price"})",
        R"({"id":13,"lst_price":123456789012345678901234567890123456789.5})",
        // Texts: empty names, escapes, unicode written raw or escaped, surrogate pairs, Arabic.
        R"({"id":20,"display_name":"","name":"Fallback"})",
        R"({"id":21,"display_name":"","name":""})",
        R"({"id":22,"display_name":false,"name":false})",
        R"({"id":23,"name":"Say \"hi\" \\ \/ \b\f\n\r\t","barcode":"x\u00e9y"})",
        R"({"id":24,"name":"\u0634\u0627\u064a","default_code":"\ud83d\ude00"})",
        R"({"id":25,"display_name":"شاي أخضر","name":"ignored","barcode":"٠١٢٣","default_code":"ü€😀"})",
        R"({"id":26,"note":"escape elsewhere \" only","name":"Plain"})",
        // Other kinds where texts or lists are expected.
        R"({"id":"30","name":31,"barcode":32,"default_code":["A"],"pos_categ_ids":{"a":1},"is_combo":"true"})",
        R"({"id":[31],"name":{"fr":"x"},"pos_categ_ids":[[1],{"id":2},"3",null,true,4]})",
        R"({"id":32,"is_combo":1,"name":"combo as number"})",
        R"({"id":33,"is_combo":null,"name":"combo null"})",
        // Repeated members: the full reader keeps the last one.
        R"({"id":40,"id":41,"name":"twice"})",
        R"({"id":42,"name":"first","name":"second","barcode":"1","barcode":"2"})",
        R"({"id":43,"other":1,"other":2,"name":"other twice"})",
        // Packagings: empty, not a list, a list holding a non-map, nested deeply.
        R"({"id":50,"packagings":[]})",
        R"({"id":51,"packagings":{"barcode":"1"}})",
        R"({"id":52,"packagings":[{"barcode":"1"},2]})",
        R"({"id":53,"packagings":[{"barcode":"1","qty":2.0,"x":{"y":[1,{"z":null}]}}]})",
        R"({"id":54,"deep":[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[1]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]})",
        // Not a map.
        R"([1,2])",
        R"("text")",
        R"(12)",
        R"(null)",
        // Not JSON: cut short, trailing text, bad literals, numbers and texts as the reader refuses them.
        R"({"id":1,)",
        R"({"id":1}x)",
        R"({"id":1}{"id":2})",
        R"({"id":tru})",
        R"({"id":01})",
        R"({"id":1.})",
        R"({"id":-})",
        R"({"id":+1})",
        R"({"id":1,"name":"a)",
        R"({"id":1,"name":"tab	inside"})",
        R"({"id":1,"name":"bad \x"})",
        R"({"id":1,"name":"\ud83d alone"})",
        R"({"id":1,"name":"x"} )",
        R"({"id":1 "name":"x"})",
        R"({"id":1,})",
        R"({,"id":1})",
        R"({"id":1,"a":[1,]})",
        R"({id:1})",
        "{\"id\":1,\"name\":\"\xC3\"}",
        "{\"id\":1,\"name\":\"\xC0\xAF\"}",
        "{\"id\":1,\"name\":\"\xED\xA0\x80\"}",
        "{\"id\":1,\"name\":\"\xF4\x90\x80\x80\"}",
        "{\"id\":1,\"name\":\"\xFF\"}",
        "\xEF\xBB\xBF{\"id\":1}",
        "",
        " ",
    };
    for (const std::string& row : rows) {
        expectSameAsFullRead(row);
    }
}

// The scan takes the ordinary row itself and leaves an unusual one to the full reader: the fast path is the one a
// real catalogue meets.
TEST(ProductRowScan, ReadsOrdinaryRowsItselfAndLeavesUnusualOnes) {
    EXPECT_TRUE(ProductRowScan::read(kOrdinary).has_value());
    EXPECT_TRUE(ProductRowScan::read(R"({"id":25,"display_name":"شاي أخضر","pos_categ_ids":[1,2.0]})").has_value());
    EXPECT_FALSE(ProductRowScan::read(R"({"id":23,"name":"Say \"hi\""})").has_value());
    EXPECT_FALSE(ProductRowScan::read(R"({"id":1e3})").has_value());
    EXPECT_FALSE(ProductRowScan::read(R"({"id":40,"id":41})").has_value());
    EXPECT_FALSE(ProductRowScan::read(R"([1])").has_value());
    EXPECT_FALSE(ProductRowScan::read(R"({"id":1,)").has_value());
}

// Every prefix of a row, and the row with each byte replaced by a character that changes its meaning, read as
// the full reader reads them: whatever a damaged disk leaves, the scan never accepts what the reader refuses nor
// reads a field differently.
TEST(ProductRowScan, DamagedRowsReadAsTheFullReaderReadsThem) {
    for (size_t size = 0; size < kOrdinary.size(); ++size) {
        expectSameAsFullRead(kOrdinary.substr(0, size));
    }
    for (size_t at = 0; at < kOrdinary.size(); ++at) {
        for (const char replacement : {'"', ',', ':', '}', ']', '1', '.', 'e', '\\', ' ', '\x01', '\x80'}) {
            std::string damaged = kOrdinary;
            damaged[at] = replacement;
            expectSameAsFullRead(damaged);
        }
    }
}
