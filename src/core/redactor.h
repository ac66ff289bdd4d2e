#pragma once

#include <QString>

namespace corvel {

// Masks what must never reach a log: credential values, authorisation tokens, long hexadecimal strings, e-mail
// addresses and telephone numbers.
class Redactor {
public:
    static QString redact(const QString& text);
};

}  // namespace corvel
