#include "core/redactor.h"

#include <QRegularExpression>

namespace corvel {

namespace {

// The patterns follow JavaScript's reading of \s (every Unicode space and line separator), which PCRE's plain \s
// does not cover; \d, \w and \b stay ASCII as in JavaScript.
#define CORVEL_WS "\\s\\x{00A0}\\x{FEFF}\\x{2028}\\x{2029}\\p{Zs}"

struct Rule {
    QRegularExpression pattern;
    QString replacement;
};

const QList<Rule>& rules() {
    static const QList<Rule> list = [] {
        const auto ci = QRegularExpression::CaseInsensitiveOption;
        const auto cs = QRegularExpression::NoPatternOption;
        return QList<Rule>{
            // A key followed by its value. A value that is itself an authorisation scheme with its token is left
            // to the scheme rule below: taking the scheme word as the value would leave the token in clear. When a
            // second scheme word follows (a doubled "Bearer Bearer x"), the scheme rule would take that word for the
            // token, so this rule masks the first word and the scheme rule then masks the real token.
            {QRegularExpression(
                 QStringLiteral("([\"']?(?:password|passwd|pwd|secret|api_?key|apikey|key|pin|token|access_token|"
                                "session_id|cookie|authorization)[\"']?[" CORVEL_WS "]*[:=][" CORVEL_WS "]*)"
                                "([\"'][^\"']*[\"']|(?!(?:bearer|basic)[" CORVEL_WS "]+(?!(?:bearer|basic)[" CORVEL_WS
                                "])[A-Za-z0-9._~+/=-])"
                                "[^" CORVEL_WS ",;}\\]]+)"),
                 ci),
             QStringLiteral("\\1***")},
            {QRegularExpression(QStringLiteral("(Bearer|Basic)[" CORVEL_WS "]+[A-Za-z0-9._~+/=-]+"), ci),
             QStringLiteral("\\1 ***")},
            {QRegularExpression(QStringLiteral("\\b[0-9a-f]{32,64}\\b"), ci), QStringLiteral("***")},
            {QRegularExpression(QStringLiteral("[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,}"), cs),
             QStringLiteral("***@***")},
            {QRegularExpression(QStringLiteral("(?<![\\w.-])\\+?\\d[\\d .]{7,}\\d(?![\\w-])"), cs),
             QStringLiteral("***")},
        };
    }();
    return list;
}

#undef CORVEL_WS

// The matcher refuses text that is not well-formed UTF-16 and then masks nothing at all; a message cut in the middle
// of a surrogate pair is enough for that. Each unpaired half becomes U+FFFD so that the rules always run.
QString wellFormed(const QString& text) {
    QString out = text;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar c = out.at(i);
        if (c.isHighSurrogate() && i + 1 < out.size() && out.at(i + 1).isLowSurrogate()) {
            ++i;
        } else if (c.isSurrogate()) {
            out[i] = QChar::ReplacementCharacter;
        }
    }
    return out;
}

}  // namespace

QString Redactor::redact(const QString& text) {
    QString result = wellFormed(text);
    for (const Rule& rule : rules()) {
        result.replace(rule.pattern, rule.replacement);
    }
    return result;
}

}  // namespace corvel
