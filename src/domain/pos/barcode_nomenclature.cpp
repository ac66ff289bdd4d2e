/*
 * Turns a scanned code into a typed result by running it down the rules in ascending sequence
 * until one takes it. Construction sorts the rules and compiles a pattern for each, and parse()
 * walks both vectors by one index. An alias rule does not end the walk: it swaps the code, and the
 * later rules see the replacement. The static helpers need no rule list and pass their work to
 * EanCode or to a one-off BarcodePattern.
 */
#include "domain/pos/barcode_nomenclature.h"

#include <algorithm>

#include "core/json_read.h"
#include "domain/pos/ean_code.h"

namespace corvel {

BarcodeNomenclature::BarcodeNomenclature(QString name, QString upcEanConv, std::vector<BarcodeRuleDef> rules)
    : m_name(std::move(name)), m_upcEanConv(std::move(upcEanConv)), m_rules(std::move(rules)) {
    std::stable_sort(m_rules.begin(), m_rules.end(),
                     [](const BarcodeRuleDef& a, const BarcodeRuleDef& b) { return a.sequence < b.sequence; });
    // Compiled after the sort, since parse() pairs m_rules[i] with m_patterns[i]; sorting later
    // would test codes against another rule's pattern.
    m_patterns.reserve(m_rules.size());
    for (const BarcodeRuleDef& rule : m_rules) {
        m_patterns.emplace_back(rule.pattern);
    }
}

std::optional<BarcodeNomenclature> BarcodeNomenclature::fromBootstrap(const Json& bootstrap) {
    const Json* nomenclature = JsonRead::member(bootstrap, "barcode_nomenclature");
    if (!nomenclature || !nomenclature->is_object()) {
        return std::nullopt;
    }
    std::vector<BarcodeRuleDef> rules;
    if (const Json* list = JsonRead::member(*nomenclature, "rules"); list && list->is_array()) {
        for (const Json& element : *list) {
            // A stray non-map element is skipped rather than costing the whole nomenclature.
            if (element.is_object()) {
                rules.push_back(BarcodeRuleDef::fromJson(element));
            }
        }
    }
    // Tested after stray elements are dropped, so a list holding only non-maps gives none, just as
    // an absent list does.
    if (rules.empty()) {
        return std::nullopt;
    }
    const Json* conv = JsonRead::member(*nomenclature, "upc_ean_conv");
    return BarcodeNomenclature(
        JsonRead::qtext(*nomenclature, "name"),
        conv && conv->is_string() ? JsonRead::qtext(*nomenclature, "upc_ean_conv") : QStringLiteral("always"),
        std::move(rules));
}

ParsedBarcode BarcodeNomenclature::parse(const QString& code) const {
    const bool upcToEan = m_upcEanConv == u"upc2ean" || m_upcEanConv == u"always";
    const bool eanToUpc = m_upcEanConv == u"ean2upc" || m_upcEanConv == u"always";
    QString current = code;
    QString type = QStringLiteral("error");
    for (size_t i = 0; i < m_rules.size(); ++i) {
        const BarcodeRuleDef& rule = m_rules[i];
        // A converted form is tried for this rule only; current keeps its value, so the next rule
        // starts from it again.
        QString candidate = current;
        if (rule.encoding == u"ean13" && upcToEan && EanCode::checkEncoding(current, QStringLiteral("upca"))) {
            // A leading zero makes an EAN-13 of a UPC-A code and leaves its check digit right:
            // 036000291452 is tried as 0036000291452.
            candidate = u'0' + current;
        } else if (rule.encoding == u"upca" && eanToUpc && current.startsWith(u'0') &&
                   EanCode::checkEncoding(current, QStringLiteral("ean13"))) {
            candidate = current.mid(1, 12);
        }
        if (!EanCode::checkEncoding(candidate, rule.encoding)) {
            continue;
        }
        const PatternMatch match = m_patterns[i].match(candidate, rule.encoding);
        if (!match.matched) {
            continue;
        }
        if (rule.type == u"alias") {
            // The type is kept for the case that no later rule takes the replacement. The walk
            // goes on from the next rule, so rules already passed never see the alias.
            type = rule.type;
            current = rule.alias;
            continue;
        }
        ParsedBarcode parsed;
        parsed.type = rule.type;
        parsed.code = candidate;
        parsed.baseCode = rule.encoding == u"ean13" ? EanCode::sanitizeEan(match.baseCode) : match.baseCode;
        parsed.value = match.value;
        return parsed;
    }
    ParsedBarcode parsed;
    parsed.type = type;
    parsed.code = current;
    parsed.baseCode = current;
    return parsed;
}

bool BarcodeNomenclature::checkEncoding(const QString& code, const QString& encoding) {
    return EanCode::checkEncoding(code, encoding);
}

int BarcodeNomenclature::checkDigit(const QString& code) {
    return EanCode::checkDigit(code);
}

QString BarcodeNomenclature::sanitizeEan(const QString& code) {
    return EanCode::sanitizeEan(code);
}

PatternMatch BarcodeNomenclature::matchPattern(const QString& code, const QString& pattern, const QString& encoding) {
    return BarcodePattern(pattern).match(code, encoding);
}

}  // namespace corvel
