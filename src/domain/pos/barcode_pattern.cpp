/*
 * Matches a code against a rule pattern that may hold a value field. The constructor locates the
 * field, puts zeros in its place and builds the expression from the result. match() does the same
 * to the code: it reads the field as the value, zeros it, renews the check digit and only then
 * runs the expression. Codes that differ only in value and check digit thus share one base code.
 */
#include "domain/pos/barcode_pattern.h"

#include <QStringList>
#include <charconv>
#include <cstdint>
#include <optional>

#include "domain/pos/ean_code.h"

namespace corvel {

namespace {

// Codes are escaped and unescaped one occurrence at a time, as the point of sale's own barcode parser does on
// the server side; later positions shift by one for each escaped character.
void replaceFirst(QString& text, QStringView from, QStringView to) {
    const qsizetype at = text.indexOf(from);
    if (at >= 0) {
        text.replace(at, from.size(), to.toString());
    }
}

// The backslash goes first, or those added by the later steps would be doubled. Escaping makes a
// dot take two characters, as a literal dot does in the pattern, where m_fieldPos was counted.
QString escaped(QString code) {
    replaceFirst(code, u"\\", u"\\\\");
    replaceFirst(code, u"{", u"\\{");
    replaceFirst(code, u"}", u"\\}");
    replaceFirst(code, u".", u"\\.");
    return code;
}

QString unescaped(QString code) {
    replaceFirst(code, u"\\\\", u"\\");
    replaceFirst(code, u"\\{", u"{");
    replaceFirst(code, u"\\}", u"}");
    replaceFirst(code, u"\\.", u".");
    return code;
}

// An integer made of ASCII digits only (empty reads as 0); none otherwise or when it overflows.
std::optional<int64_t> wholeNumber(QStringView text) {
    if (text.isEmpty()) {
        return 0;
    }
    int64_t value = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9') {
            return std::nullopt;
        }
        const int digit = c.unicode() - u'0';
        // Tested before multiplying, because signed overflow is undefined: after
        // 922337203685477580 a 7 still fits and an 8 does not.
        if (value > (INT64_MAX - digit) / 10) {
            return std::nullopt;
        }
        value = value * 10 + digit;
    }
    return value;
}

double decimalNumber(const QString& text) {
    const QByteArray bytes = text.toLatin1();
    double value = 0;
    const auto [end, ec] = std::from_chars(bytes.constData(), bytes.constData() + bytes.size(), value);
    // The whole text has to be a number: 0.12x gives 0, not 0.12.
    if (ec != std::errc() || end != bytes.constData() + bytes.size()) {
        return 0;
    }
    return value;
}

}  // namespace

BarcodePattern::BarcodePattern(const QString& pattern) {
    QString reduced = pattern;
    // The first "{", N..., D..., "}" is the value field.
    for (qsizetype open = pattern.indexOf(u'{'); open >= 0; open = pattern.indexOf(u'{', open + 1)) {
        qsizetype i = open + 1;
        while (i < pattern.size() && pattern.at(i) == u'N') {
            ++i;
        }
        const qsizetype whole = i - open - 1;
        while (i < pattern.size() && pattern.at(i) == u'D') {
            ++i;
        }
        // Braces holding anything else, such as the quantifier {3}, are passed over and left to
        // the expression.
        if (i < pattern.size() && pattern.at(i) == u'}') {
            m_hasField = true;
            m_fieldPos = open;
            m_fieldDigits = i - open - 1;
            m_wholeDigits = whole;
            m_decimalDigits = m_fieldDigits - whole;
            reduced = pattern.left(open) + QString(m_fieldDigits, u'0') + pattern.mid(i + 1);
            break;
        }
    }
    QStringList alternatives = reduced.split(u'|');
    // Each alternative gets its own anchor: 21|22 becomes ^21|^22, since a single leading ^ would
    // let 22 match inside a code. No end anchor is added, so a pattern may match just the start.
    for (QString& alternative : alternatives) {
        if (!alternative.startsWith(u'^')) {
            alternative.prepend(u'^');
        }
    }
    m_regex = QRegularExpression(alternatives.join(u'|'));
    if (m_regex.isValid()) {
        m_regex.optimize();
    }
}

PatternMatch BarcodePattern::match(const QString& code, const QString& encoding) const {
    PatternMatch result;
    result.baseCode = code;
    if (m_hasField) {
        const QString escapedCode = escaped(code);
        // With the pattern 21.....{NNDDD}, the code 2112345012345 has 01234 in its field: whole
        // part 1, decimals 0.234, value 1.234.
        const QString valueText = escapedCode.mid(m_fieldPos, m_fieldDigits);
        // The decimals are the digits after the "N"s; one more is allowed by the reading, and none exists.
        const QString decimalText = QStringLiteral("0.") + valueText.mid(m_wholeDigits, m_decimalDigits + 1);
        // A non-digit among the whole digits leaves the value at 0, decimals included, but
        // matching still goes on.
        if (const auto whole = wholeNumber(QStringView(valueText).left(m_wholeDigits))) {
            result.value = static_cast<double>(*whole) + decimalNumber(decimalText);
        }
        QString base =
            escapedCode.left(m_fieldPos) + QString(m_fieldDigits, u'0') +
            (m_fieldPos + m_fieldDigits < escapedCode.size() ? escapedCode.mid(m_fieldPos + m_fieldDigits) : QString());
        base = unescaped(base);
        const int length = EanCode::encodingLength(encoding);
        // Zeroing the field can make the old check digit wrong, so it is computed again; a base
        // shorter than the encoding has no such position and is left alone.
        if (length > 0 && base.size() >= length) {
            base[length - 1] = QChar(u'0' + EanCode::checkDigit(base));
        }
        result.baseCode = base;
    }
    result.matched = m_regex.isValid() && m_regex.match(result.baseCode).hasMatch();
    return result;
}

}  // namespace corvel
