/*
 * Pins down how LabelSettings reads JSON that may be incomplete or out of range, how it writes
 * itself back, and how many labels it fits on a sheet. Reading never fails for the values tried
 * here: each bad value falls back to its default or to the nearest limit while the rest of the
 * object still counts. The grid cases set fields directly and so bypass those limits.
 */
#include <gtest/gtest.h>

#include <functional>

#include "printing/label_settings.h"

using namespace corvel;

TEST(LabelSettings, ReadingRules) {
    struct Case {
        // Raw text, parsed in the loop below, so that a failing case can print its input.
        const char* json;
        std::function<bool(const LabelSettings&)> check;
    };
    // Captured by reference in the first checks, so it has to outlive the table.
    const LabelSettings defaults;
    // A number outside its range moves to the nearest limit, but a value of the wrong kind leaves
    // the default: width 500 gives 210, while the string "40" gives 38. Counts are rounded, 2.5 to
    // 3 and 2.4 to 2. Choices match exactly, case included, so "Sheet" leaves "roll".
    const Case cases[] = {
        {"null", [&](const LabelSettings& s) { return s == defaults; }},
        {"[1, 2]", [&](const LabelSettings& s) { return s == defaults; }},
        {R"("width")", [&](const LabelSettings& s) { return s == defaults; }},
        {"{}", [&](const LabelSettings& s) { return s == defaults; }},
        {R"({"width": 5})", [](const LabelSettings& s) { return s.width == 15; }},
        {R"({"width": 500})", [](const LabelSettings& s) { return s.width == 210; }},
        {R"({"width": "40"})", [](const LabelSettings& s) { return s.width == 38; }},
        {R"({"height": 301, "sheet_width": 10, "sheet_height": 700, "sheet_margin": -1})",
         [](const LabelSettings& s) {
             return s.height == 300 && s.sheetWidth == 50 && s.sheetHeight == 600 && s.sheetMargin == 0;
         }},
        {R"({"gap": 21, "padding": 10.5, "name_size": 3, "price_size": 81, "big_price_size": 7})",
         [](const LabelSettings& s) {
             // Padding 10.5 becomes 10 because that is its upper limit; sizes in real numbers are
             // not rounded.
             return s.gap == 20 && s.padding == 10 && s.nameSize == 4 && s.priceSize == 80 && s.bigPriceSize == 8;
         }},
        {R"({"barcode_height": 0.05, "barcode_text_size": 25})",
         [](const LabelSettings& s) { return s.barcodeHeight == 0.1 && s.barcodeTextSize == 20; }},
        {R"({"name_lines": 2.5})", [](const LabelSettings& s) { return s.nameLines == 3; }},
        {R"({"name_lines": 2.4})", [](const LabelSettings& s) { return s.nameLines == 2; }},
        {R"({"name_lines": 0})", [](const LabelSettings& s) { return s.nameLines == 1; }},
        {R"({"name_lines": 9})", [](const LabelSettings& s) { return s.nameLines == 4; }},
        {R"({"custom_qty": 0})", [](const LabelSettings& s) { return s.customQty == 1; }},
        {R"({"custom_qty": 1500})", [](const LabelSettings& s) { return s.customQty == 999; }},
        {R"({"custom_qty": 12.5, "quantity_mode": "custom"})",
         [](const LabelSettings& s) { return s.customQty == 13 && s.quantityMode == "custom"; }},
        {R"({"barcode_type": "EAN13"})", [](const LabelSettings& s) { return s.barcodeType == "auto"; }},
        {R"({"barcode_type": "ean8"})", [](const LabelSettings& s) { return s.barcodeType == "ean8"; }},
        {R"({"paper": "Sheet", "format": "barcode", "scope": "all"})",
         [](const LabelSettings& s) { return s.paper == "roll" && s.format == "barcode" && s.scope == "cart"; }},
        {R"({"enabled": 0, "rotate": "true", "border": true, "printer": "Zebra", "preview": null})",
         [](const LabelSettings& s) {
             // Only JSON true and false count as switches: 0 does not turn enabled off, and the
             // string "true" does not turn rotate on.
             return s.enabled && !s.rotate && s.border && s.printer == "Zebra" && !s.preview;
         }},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(c.check(LabelSettings::fromJson(Json::parse(c.json)))) << c.json;
    }
}

TEST(LabelSettings, JsonFormKeepsOrderKindsAndRoundTrips) {
    const Json json = LabelSettings{}.toJson();
    // A new setting changes this count, and one added at either end also changes the key expected
    // there.
    ASSERT_EQ(json.size(), 37u);
    EXPECT_EQ(json.begin().key(), "enabled");
    EXPECT_EQ((--json.end()).key(), "scope");
    // Matching both keys in one piece of text checks their order as well as the ".0" that keeps
    // whole sizes real.
    EXPECT_NE(json.dump().find(R"("width":38.0,"height":25.0)"), std::string::npos);
    EXPECT_TRUE(json["name_lines"].is_number_integer());
    EXPECT_TRUE(json["custom_qty"].is_number_integer());

    // Each value lies within the limits applied on reading, otherwise it would come back changed.
    // The trip goes through text, so the accented printer name and the fraction 52.5 are covered
    // too.
    LabelSettings s;
    s.printer = QString::fromUtf8("Étiquettes 1");
    s.format = "barcode";
    s.paper = "sheet";
    s.width = 52.5;
    s.nameLines = 4;
    s.barcodeType = "qr";
    s.quantityMode = "custom";
    s.customQty = 7;
    s.scope = "selected";
    s.showDate = true;
    EXPECT_EQ(LabelSettings::fromJson(Json::parse(s.toJson().dump())), s);
}

TEST(LabelSettings, Grid) {
    struct Case {
        std::function<void(LabelSettings&)> change;
        // Labels across, then labels down.
        LabelSettings::Grid grid;
    };
    // Turning the default 38 x 25 label puts more across and fewer down, 7 x 7 instead of 4 x 10.
    // A label larger than the sheet still counts as one. Without gap and margin the smallest label
    // gives 420 / 15 = 28 by 600 / 10 = 60. Zero size with zero gap would divide by zero and
    // yields 100 x 100 instead.
    const Case cases[] = {
        {[](LabelSettings&) {}, {4, 10}},
        {[](LabelSettings& s) { s.rotate = true; }, {7, 7}},
        {[](LabelSettings& s) { s.width = s.height = 300; }, {1, 1}},
        {[](LabelSettings& s) {
             s.width = 15, s.height = 10, s.sheetWidth = 420, s.sheetHeight = 600, s.gap = 0, s.sheetMargin = 0;
         },
         {28, 60}},
        {[](LabelSettings& s) { s.width = s.height = 0, s.gap = 0; }, {100, 100}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        LabelSettings s;
        cases[i].change(s);
        // The changes have no printable form, so the index identifies the case.
        EXPECT_EQ(s.grid(), cases[i].grid) << "case " << i;
    }
}
