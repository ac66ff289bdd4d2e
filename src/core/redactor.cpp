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
            // to the scheme rule below: taking the scheme word as the value would leave the token in clear.
            {QRegularExpression(
                 QStringLiteral("([\"']?(?:password|passwd|pwd|secret|api_?key|apikey|key|pin|token|access_token|"
                                "session_id|cookie|authorization)[\"']?[" CORVEL_WS "]*[:=][" CORVEL_WS "]*)"
                                "([\"'][^\"']*[\"']|(?!(?:bearer|basic)[" CORVEL_WS "]+[A-Za-z0-9._~+/=-])"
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

}  // namespace

QString Redactor::redact(const QString& text) {
    QString result = text;
    for (const Rule& rule : rules()) {
        result.replace(rule.pattern, rule.replacement);
    }
    return result;
}

}  // namespace corvel
