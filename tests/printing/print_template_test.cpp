/*
 * Covers the three document types of PrintTemplate, the reading of stored JSON and the writing of
 * it. The document type is settled first, since it decides which defaults stand in for whatever
 * the JSON leaves out or gets wrong; the other keys are then applied on top. That makes every
 * fallback depend on the type, and the round trip at the end is repeated for each one.
 */
#include <gtest/gtest.h>

#include <functional>

#include "printing/print_template.h"

using namespace corvel;

namespace {

PrintTemplate read(const char* json) {
    return PrintTemplate::fromJson(Json::parse(json));
}

}  // namespace

TEST(PrintTemplate, DefaultsOfEachType) {
    const PrintTemplate thermal = PrintTemplate::defaults("thermal");
    EXPECT_EQ(thermal, PrintTemplate{});
    EXPECT_TRUE(thermal.isRoll());
    EXPECT_TRUE(thermal.directEscPos());
    // Type names match exactly, so a capital letter or an empty name ends up with the roll
    // defaults.
    EXPECT_EQ(PrintTemplate::defaults("A4"), thermal);
    EXPECT_EQ(PrintTemplate::defaults(""), thermal);

    const PrintTemplate a4 = PrintTemplate::defaults("a4");
    EXPECT_EQ(a4.docType, "a4");
    EXPECT_EQ(a4.paperWidthMm, 210);
    EXPECT_EQ(a4.marginBottomMm, 15);
    EXPECT_EQ(a4.fontSize, 9.5);
    EXPECT_EQ(a4.logoAlign, "left");
    EXPECT_TRUE(a4.showQrCode);
    EXPECT_FALSE(a4.autoPrint);
    // The mode alone does not decide: this template says "escpos" as well, yet is not sent as raw
    // commands because it is not a roll.
    EXPECT_EQ(a4.printMode, "escpos");
    EXPECT_FALSE(a4.directEscPos());

    const PrintTemplate a5 = PrintTemplate::defaults("a5");
    EXPECT_EQ(a5.paperWidthMm, 148);
    EXPECT_EQ(a5.titleFontSize, 14);
    EXPECT_EQ(a5.logoWidthMm, 35);
    // a5 is not simply a smaller a4; the two differ in their switches as well as in their sizes.
    EXPECT_FALSE(a5.showQrCode);
    EXPECT_TRUE(a5.showTaxColumn);
}

TEST(PrintTemplate, ReadingRules) {
    struct Case {
        const char* json;
        std::function<bool(const PrintTemplate&)> check;
    };
    // An unknown type such as "letter" takes the thermal defaults but keeps the other keys, so its
    // width of 100 survives. A value of the wrong kind falls back to the default of the chosen
    // type: the string "150" in an a4 template gives 210, not the 80 of a roll. Fractions of
    // counts are cut off, 2.9 copies to 2 and darkness 120.7 to 120. The 1e300 case needs the
    // limit applied before the conversion to an integer, which could not hold it.
    const Case cases[] = {
        {"{}", [](const PrintTemplate& t) { return t == PrintTemplate::defaults("thermal"); }},
        {R"({"doc_type": "a5"})", [](const PrintTemplate& t) { return t == PrintTemplate::defaults("a5"); }},
        {R"({"doc_type": "letter", "paper_width_mm": 100})",
         [](const PrintTemplate& t) { return t.docType == "thermal" && t.paperWidthMm == 100 && t.fontSize == 8; }},
        {R"({"doc_type": null})", [](const PrintTemplate& t) { return t.docType == "thermal"; }},
        {R"({"paper_width_mm": 20})", [](const PrintTemplate& t) { return t.paperWidthMm == 40; }},
        {R"({"paper_width_mm": 300})", [](const PrintTemplate& t) { return t.paperWidthMm == 210; }},
        {R"({"doc_type": "a4", "paper_width_mm": "150"})",
         [](const PrintTemplate& t) { return t.paperWidthMm == 210; }},
        {R"({"margin_left_mm": -2, "margin_top_mm": 41.5})",
         [](const PrintTemplate& t) { return t.marginLeftMm == 0 && t.marginTopMm == 40; }},
        {R"({"font_size": 4, "title_font_size": 31, "logo_width_mm": 4.9})",
         [](const PrintTemplate& t) { return t.fontSize == 5 && t.titleFontSize == 30 && t.logoWidthMm == 5; }},
        {R"({"copies": 2.9})", [](const PrintTemplate& t) { return t.copies == 2; }},
        {R"({"copies": 0})", [](const PrintTemplate& t) { return t.copies == 1; }},
        {R"({"copies": 9})", [](const PrintTemplate& t) { return t.copies == 5; }},
        {R"({"copies": 1e300})", [](const PrintTemplate& t) { return t.copies == 5; }},
        {R"({"copies": "3"})", [](const PrintTemplate& t) { return t.copies == 1; }},
        {R"({"print_darkness": 300})", [](const PrintTemplate& t) { return t.printDarkness == 240; }},
        {R"({"print_darkness": 10})", [](const PrintTemplate& t) { return t.printDarkness == 80; }},
        {R"({"print_darkness": 120.7})", [](const PrintTemplate& t) { return t.printDarkness == 120; }},
        {R"({"printer_dots": 600})", [](const PrintTemplate& t) { return t.printerDots == 576; }},
        {R"({"printer_dots": "384"})", [](const PrintTemplate& t) { return t.printerDots == 576; }},
        {R"({"printer_dots": 384})", [](const PrintTemplate& t) { return t.printerDots == 384; }},
        {R"({"printer_dots": 512.0})", [](const PrintTemplate& t) { return t.printerDots == 512; }},
        {R"({"roll_layout": "Table"})", [](const PrintTemplate& t) { return t.rollLayout == "normal"; }},
        {R"({"roll_layout": "table"})", [](const PrintTemplate& t) { return t.rollLayout == "table"; }},
        {R"({"print_mode": "driver"})",
         [](const PrintTemplate& t) { return t.printMode == "driver" && t.isRoll() && !t.directEscPos(); }},
        {R"({"print_mode": "pdf"})", [](const PrintTemplate& t) { return t.printMode == "escpos"; }},
        {R"({"show_logo": "false", "show_customer": 0, "show_qr_code": true})",
         [](const PrintTemplate& t) { return t.showLogo && t.showCustomer && t.showQrCode; }},
        {R"({"title": "", "logo_align": "middle", "printer_name": 5, "header_text": "مرحبا"})",
         [](const PrintTemplate& t) {
             // Text is kept as it comes when it is a string: an empty title stays empty and
             // logo_align is not checked against a list, unlike roll_layout and print_mode. A
             // number in place of a string leaves the default.
             return t.title.isEmpty() && t.logoAlign == "middle" && t.printerName.isEmpty() &&
                    t.headerText == QString::fromUtf8("مرحبا");
         }},
        {R"({"unknown": 1, "auto_cut": false})", [](const PrintTemplate& t) { return !t.autoCut; }},
    };
    for (const Case& c : cases) {
        // read() takes the same path as stored settings, from text through fromJson, and the text
        // itself names a failing case.
        EXPECT_TRUE(c.check(read(c.json))) << c.json;
    }
}

TEST(PrintTemplate, JsonFormKeepsOrderKindsAndRoundTrips) {
    const Json json = PrintTemplate::defaults("thermal").toJson();
    // Has to change together with the set of keys that toJson writes.
    ASSERT_EQ(json.size(), 36u);
    EXPECT_EQ(json.begin().key(), "doc_type");
    EXPECT_EQ((--json.end()).key(), "auto_cut");
    // Real fields stay reals even when whole, counts stay integers.
    EXPECT_NE(json.dump().find(R"("paper_width_mm":80.0,"margin_top_mm":3.0)"), std::string::npos);
    // A count written as a real, such as 3.0, would still be read back, so the round trip below
    // would not notice; the kind is checked here.
    EXPECT_TRUE(json["copies"].is_number_integer());
    EXPECT_TRUE(json["printer_dots"].is_number_integer());
    EXPECT_TRUE(json["print_darkness"].is_number_integer());

    // doc_type has to survive as well, because fromJson picks its defaults by it.
    for (const char* type : {"thermal", "a4", "a5"}) {
        PrintTemplate t = PrintTemplate::defaults(type);
        // Quotes and accents have to be escaped and restored by the text form.
        t.title = QString::fromUtf8("Reçu \"spécial\"");
        t.copies = 3;
        // One of the accepted widths; a value such as 600 would come back as 576 and break the
        // comparison.
        t.printerDots = 384;
        t.rollLayout = "table";
        // A fraction that binary holds exactly and that lies within the 0 to 40 limits.
        t.marginLeftMm = 2.25;
        t.showLogo = false;
        EXPECT_EQ(PrintTemplate::fromJson(Json::parse(t.toJson().dump())), t) << type;
    }
}
