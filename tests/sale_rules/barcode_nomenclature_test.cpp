#include <gtest/gtest.h>

#include "domain/pos/barcode_nomenclature.h"

using namespace corvel;

namespace {

BarcodeRuleDef rule(const char* type, const char* encoding, const char* pattern, int64_t sequence,
                    const char* alias = "0") {
    BarcodeRuleDef r;
    r.name = QString::fromUtf8(type);
    r.type = QString::fromUtf8(type);
    r.encoding = QString::fromUtf8(encoding);
    r.pattern = QString::fromUtf8(pattern);
    r.sequence = sequence;
    r.alias = QString::fromUtf8(alias);
    return r;
}

// Rules as a shop's server sends them, deliberately out of sequence order.
BarcodeNomenclature shopNomenclature(const char* conv = "always") {
    return BarcodeNomenclature(QStringLiteral("Default"), QString::fromUtf8(conv),
                               {
                                   rule("product", "any", ".*", 90),
                                   rule("weight", "ean13", "21.....{NNDDD}", 36),
                                   rule("price", "ean13", "23.....{NNNDD}", 14),
                                   rule("discount", "any", "22{NN}", 22),
                                   rule("cashier", "any", "041", 38),
                                   rule("client", "any", "042", 41),
                                   rule("alias", "any", "OLD-WEIGHT", 1, "2112345002507"),
                                   rule("unit", "upca", "03600", 50),
                                   rule("ean", "ean13", "0036", 60),
                               });
}

}  // namespace

TEST(EanCode, CheckDigitsAndEncodings) {
    EXPECT_EQ(BarcodeNomenclature::checkDigit(QStringLiteral("4006381333931")), 1);
    EXPECT_EQ(BarcodeNomenclature::checkDigit(QStringLiteral("4006381333930")), 1);  // the last place is ignored
    EXPECT_EQ(BarcodeNomenclature::checkDigit(QStringLiteral("40A6381333930")), 1);  // 'A' weighs 0 like '0'
    EXPECT_EQ(BarcodeNomenclature::checkDigit(QString()), 0);

    struct Case {
        const char* code;
        const char* encoding;
        bool fits;
    };
    const Case cases[] = {
        {"4006381333931", "ean13", true},
        {"4006381333932", "ean13", false},  // wrong check digit
        {"400638133393", "ean13", false},
        {"40063813339310", "ean13", false},
        {"4006381A33931", "ean13", false},
        {"036000291452", "upca", true},
        {"036000291453", "upca", false},
        {"96385074", "ean8", true},
        {"96385075", "ean8", false},
        {"4006381333931", "code128", false},  // unknown encodings fit nothing
        {"", "any", true},
        {"anything at all", "any", true},
        {"\u0664\u0660\u0660\u0666\u0663\u0668\u0661\u0663\u0663\u0663\u0669\u0663\u0661", "ean13", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BarcodeNomenclature::checkEncoding(QString::fromUtf8(c.code), QString::fromUtf8(c.encoding)), c.fits)
            << c.code << " " << c.encoding;
    }
}

TEST(EanCode, SanitizeCutsPadsAndSetsTheCheckDigit) {
    EXPECT_EQ(BarcodeNomenclature::sanitizeEan(QStringLiteral("12345")), QStringLiteral("0000000012348"));
    EXPECT_EQ(BarcodeNomenclature::sanitizeEan(QStringLiteral("4006381333939")), QStringLiteral("4006381333931"));
    EXPECT_EQ(BarcodeNomenclature::sanitizeEan(QStringLiteral("40063813339399")), QStringLiteral("4006381333931"));
    EXPECT_EQ(BarcodeNomenclature::sanitizeEan(QString()), QStringLiteral("0000000000000"));
}

TEST(BarcodePattern, ValueFieldsBaseCodesAndMatching) {
    struct Case {
        const char* code;
        const char* pattern;
        const char* encoding;
        const char* baseCode;
        bool matched;
        double value;
    };
    const Case cases[] = {
        // Weight and price: the field is zeroed and the check digit recomputed.
        {"2112345002507", "21.....{NNDDD}", "ean13", "2112345000008", true, 0.25},
        {"2300001019994", "23.....{NNNDD}", "ean13", "2300001000008", true, 19.99},
        {"2112345002507", "23.....{NNNDD}", "ean13", "2112345000008", false, 2.5},
        // Only decimals, only a whole part, a field reaching past the end of the code.
        {"2275", "22{DD}", "any", "2200", true, 0.75},
        {"22123", "22{NNN}", "any", "22000", true, 123},
        {"2212", "22{NNNN}", "any", "220000", true, 12},
        {"9", "22{NN}", "any", "900", false, 0},
        // A whole part that is not a number gives no value; unreadable decimals count 0.
        {"22AB", "22{NN}", "any", "2200", true, 0},
        {"221X", "22{ND}", "any", "2200", true, 1},
        // Without a field the code is matched unchanged, anchored at the start of every alternative.
        {"1234", "123|456", "any", "1234", true, 0},
        {"4567", "123|456", "any", "4567", true, 0},
        {"0123", "123|456", "any", "0123", false, 0},
        {"0123", "^0|^9", "any", "0123", true, 0},
        {"", ".*", "any", "", true, 0},
        // A pattern that is not a valid expression matches nothing, not even with a field.
        {"1234", "12(", "any", "1234", false, 0},
        {"2250", "22{NN}(", "any", "2200", false, 50},
        // Escapes shift later positions: "1.2345" reads its field two places on from the dot, not one.
        {"1.2345", "....{NN}", "any", "1.2005", false, 34},
        {"{12}", ".{NN}.*", "any", "\\002}", true, 0},
        // Only the first dot is escaped.
        {"1..2345", ".....{NN}", "any", "1..2005", false, 34},
    };
    for (const Case& c : cases) {
        const PatternMatch m = BarcodeNomenclature::matchPattern(
            QString::fromUtf8(c.code), QString::fromUtf8(c.pattern), QString::fromUtf8(c.encoding));
        EXPECT_EQ(m.baseCode, QString::fromUtf8(c.baseCode)) << c.code << " " << c.pattern;
        EXPECT_EQ(m.matched, c.matched) << c.code << " " << c.pattern;
        EXPECT_DOUBLE_EQ(m.value, c.value) << c.code << " " << c.pattern;
    }
}

TEST(BarcodeNomenclature, ParsesByRuleInSequenceOrder) {
    struct Case {
        const char* code;
        const char* type;
        const char* parsedCode;
        const char* baseCode;
        double value;
    };
    const Case cases[] = {
        {"2112345002507", "weight", "2112345002507", "2112345000008", 0.25},
        {"2300001019994", "price", "2300001019994", "2300001000008", 19.99},
        {"2250", "discount", "2250", "2200", 50},
        {"22501234", "discount", "22501234", "22001234", 50},
        {"0421234", "client", "0421234", "0421234", 0},
        {"0419999", "cashier", "0419999", "0419999", 0},
        {"4006381333931", "product", "4006381333931", "4006381333931", 0},
        // A weight code with a wrong check digit is no weight code; the catch-all takes it as it is.
        {"2112345002508", "product", "2112345002508", "2112345002508", 0},
        {"21123A5002507", "product", "21123A5002507", "21123A5002507", 0},
        // An alias is replaced, then the later rules go on with the replacement.
        {"OLD-WEIGHT", "weight", "2112345002507", "2112345000008", 0.25},
        {"", "product", "", "", 0},
    };
    const BarcodeNomenclature nomenclature = shopNomenclature();
    for (const Case& c : cases) {
        const ParsedBarcode p = nomenclature.parse(QString::fromUtf8(c.code));
        EXPECT_EQ(p.type, QString::fromUtf8(c.type)) << c.code;
        EXPECT_EQ(p.code, QString::fromUtf8(c.parsedCode)) << c.code;
        EXPECT_EQ(p.baseCode, QString::fromUtf8(c.baseCode)) << c.code;
        EXPECT_DOUBLE_EQ(p.value, c.value) << c.code;
    }
}

TEST(BarcodeNomenclature, UpcAndEanConversionFollowsTheSetting) {
    struct Case {
        const char* conv;
        const char* code;
        const char* type;
        const char* parsedCode;
    };
    const Case cases[] = {
        // A UPC-A code is tried against EAN-13 rules with a leading zero...
        {"always", "036000291452", "unit", "036000291452"},  // the upca rule comes first in sequence
        {"upc2ean", "036000291452", "unit", "036000291452"},
        // ...and an EAN-13 code with a leading zero against UPC-A rules without it.
        {"always", "0036000291452", "unit", "036000291452"},
        {"ean2upc", "0036000291452", "unit", "036000291452"},
        {"upc2ean", "0036000291452", "ean", "0036000291452"},
        {"none", "0036000291452", "ean", "0036000291452"},
        {"none", "036000291452", "unit", "036000291452"},
    };
    for (const Case& c : cases) {
        const ParsedBarcode p = shopNomenclature(c.conv).parse(QString::fromUtf8(c.code));
        EXPECT_EQ(p.type, QString::fromUtf8(c.type)) << c.conv << " " << c.code;
        EXPECT_EQ(p.code, QString::fromUtf8(c.parsedCode)) << c.conv << " " << c.code;
    }

    // Without a UPC-A rule, the UPC-A code reaches the EAN-13 rule as 13 digits only when converting.
    const BarcodeNomenclature eanOnly(QString(), QStringLiteral("upc2ean"), {rule("ean", "ean13", ".*", 1)});
    const ParsedBarcode converted = eanOnly.parse(QStringLiteral("036000291452"));
    EXPECT_EQ(converted.type, QStringLiteral("ean"));
    EXPECT_EQ(converted.code, QStringLiteral("0036000291452"));
    EXPECT_EQ(converted.baseCode, QStringLiteral("0036000291452"));
    const BarcodeNomenclature noConversion(QString(), QStringLiteral("ean2upc"), {rule("ean", "ean13", ".*", 1)});
    EXPECT_EQ(noConversion.parse(QStringLiteral("036000291452")).type, QStringLiteral("error"));
}

TEST(BarcodeNomenclature, AliasesAndUnmatchedCodes) {
    // An alias that no later rule takes comes back as the alias itself; earlier rules are not tried again.
    const BarcodeNomenclature n(
        QString(), QStringLiteral("always"),
        {rule("product", "any", "NEW", 1), rule("alias", "any", "OLD", 2, "NEW"), rule("cashier", "any", "041", 3)});
    const ParsedBarcode alias = n.parse(QStringLiteral("OLD"));
    EXPECT_EQ(alias, (ParsedBarcode{QStringLiteral("alias"), QStringLiteral("NEW"), QStringLiteral("NEW"), 0}));
    EXPECT_EQ(n.parse(QStringLiteral("NEW")).type, QStringLiteral("product"));
    EXPECT_EQ(n.parse(QStringLiteral("999")),
              (ParsedBarcode{QStringLiteral("error"), QStringLiteral("999"), QStringLiteral("999"), 0}));

    // A broken pattern costs only its own rule.
    const BarcodeNomenclature broken(QString(), QStringLiteral("always"),
                                     {rule("client", "any", "[", 1), rule("product", "any", ".*", 2)});
    EXPECT_EQ(broken.parse(QStringLiteral("[abc")).type, QStringLiteral("product"));
}

TEST(BarcodeNomenclature, ReadFromTheBootstrap) {
    const Json noNomenclature[] = {
        Json::object(),
        Json::parse(R"({"barcode_nomenclature": false})"),
        Json::parse(R"({"barcode_nomenclature": [{"rules": []}]})"),
        Json::parse(R"({"barcode_nomenclature": {"name": "x", "rules": []}})"),
        Json::parse(R"({"barcode_nomenclature": {"name": "x"}})"),
        Json::parse(R"({"barcode_nomenclature": {"name": "x", "rules": false}})"),
        Json::parse(R"({"barcode_nomenclature": {"name": "x", "rules": [1, "a", null]}})"),
        Json(nullptr),
    };
    for (const Json& bootstrap : noNomenclature) {
        EXPECT_FALSE(BarcodeNomenclature::fromBootstrap(bootstrap).has_value()) << bootstrap.dump();
    }

    const auto n = BarcodeNomenclature::fromBootstrap(Json::parse(R"({"barcode_nomenclature": {
        "name": "Shop", "rules": [
          {"name": "late", "sequence": 90.9, "type": "product", "encoding": "any", "pattern": ".*"},
          {},
          {"name": "first equal", "sequence": 10, "type": "cashier", "pattern": "041", "alias": false},
          {"name": "second equal", "sequence": 10, "type": 7, "encoding": null},
          "not a rule"
        ]}})"));
    ASSERT_TRUE(n.has_value());
    EXPECT_EQ(n->name(), QStringLiteral("Shop"));
    EXPECT_EQ(n->upcEanConv(), QStringLiteral("always"));
    ASSERT_EQ(n->rules().size(), 4u);
    EXPECT_EQ(n->rules()[0].name, QStringLiteral(""));
    EXPECT_EQ(n->rules()[0].sequence, 0);
    EXPECT_EQ(n->rules()[0].type, QStringLiteral("product"));
    EXPECT_EQ(n->rules()[0].encoding, QStringLiteral("any"));
    EXPECT_EQ(n->rules()[0].pattern, QStringLiteral(".*"));
    EXPECT_EQ(n->rules()[0].alias, QStringLiteral("0"));
    EXPECT_EQ(n->rules()[1].name, QStringLiteral("first equal"));
    EXPECT_EQ(n->rules()[1].alias, QStringLiteral("0"));
    EXPECT_EQ(n->rules()[2].name, QStringLiteral("second equal"));
    EXPECT_EQ(n->rules()[2].type, QStringLiteral("product"));
    EXPECT_EQ(n->rules()[3].sequence, 90);
    // The empty rule (sequence 0, any, ".*") comes first and takes everything.
    EXPECT_EQ(n->parse(QStringLiteral("041")).type, QStringLiteral("product"));

    const auto conv = BarcodeNomenclature::fromBootstrap(
        Json::parse(R"({"barcode_nomenclature": {"upc_ean_conv": "none", "rules": [{}]}})"));
    ASSERT_TRUE(conv.has_value());
    EXPECT_EQ(conv->upcEanConv(), QStringLiteral("none"));
    EXPECT_EQ(conv->name(), QStringLiteral(""));
}
