/*
 * Puts a product's code in front of its name in brackets, or takes it off again. withCode first
 * strips the prefix with nameWithoutCode and then adds it back, so a name that already carries its
 * code and one that doesn't end up alike.
 */
#include "printing/records/product_code_text.h"

namespace corvel {

namespace {

QString bracketed(const QString& code) {
    return QLatin1Char('[') + code + QLatin1Char(']');
}

}  // namespace

QString ProductCodeText::nameWithoutCode(const QString& code, const QString& name) {
    if (code.isEmpty()) {
        return name;
    }
    const QString prefix = bracketed(code);
    // The size test comes before at(), which must not be asked for a character past the end.
    if (!name.startsWith(prefix) || name.size() == prefix.size() || !name.at(prefix.size()).isSpace()) {
        return name;
    }
    const QString rest = name.mid(prefix.size()).trimmed();
    return rest.isEmpty() ? name : rest;
}

QString ProductCodeText::withCode(const QString& code, const QString& name) {
    if (code.isEmpty()) {
        return name;
    }
    const QString prefix = bracketed(code);
    const QString rest = nameWithoutCode(code, name);
    // A name that is just "[P1]" comes back whole from nameWithoutCode, so it is caught here
    // instead of becoming "[P1] [P1]".
    if (rest.trimmed().isEmpty() || rest.trimmed() == prefix) {
        return prefix;
    }
    return prefix + QLatin1Char(' ') + rest;
}

}  // namespace corvel
