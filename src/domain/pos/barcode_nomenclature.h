#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "core/json.h"
#include "domain/pos/barcode_pattern.h"
#include "domain/pos/barcode_rule_def.h"
#include "domain/pos/parsed_barcode.h"

namespace corvel {

// The server's barcode rules in sequence order, each pattern compiled once. Immutable; cheap to copy.
class BarcodeNomenclature {
public:
    BarcodeNomenclature(QString name, QString upcEanConv, std::vector<BarcodeRuleDef> rules);

    // None when the bootstrap has no "barcode_nomenclature" map or its "rules" yield no rule.
    static std::optional<BarcodeNomenclature> fromBootstrap(const Json& bootstrap);

    const QString& name() const { return m_name; }
    const QString& upcEanConv() const { return m_upcEanConv; }
    const std::vector<BarcodeRuleDef>& rules() const { return m_rules; }

    // Never fails: a code that no rule takes comes back as type "error" (or "alias" after an alias rule).
    ParsedBarcode parse(const QString& code) const;

    static bool checkEncoding(const QString& code, const QString& encoding);
    static int checkDigit(const QString& code);
    static QString sanitizeEan(const QString& code);
    // Compiles the pattern for this one call; the nomenclature itself keeps its compiled patterns.
    static PatternMatch matchPattern(const QString& code, const QString& pattern, const QString& encoding);

private:
    QString m_name;
    QString m_upcEanConv;
    std::vector<BarcodeRuleDef> m_rules;     // ascending sequence, stable for equal ones
    std::vector<BarcodePattern> m_patterns;  // one per rule, same order
};

}  // namespace corvel
