#pragma once

#include <QString>

namespace corvel {

// EAN/UPC check digits and encodings.
class EanCode {
public:
    // The check digit (0 to 9) for the code whose last character is the check digit position; a character that
    // is not a digit weighs 0.
    static int checkDigit(const QString& code);
    // "any" fits every code; "ean8", "ean13" and "upca" need their length in ASCII digits and a right check
    // digit; any other encoding fits nothing.
    static bool checkEncoding(const QString& code, const QString& encoding);
    // The first 13 characters, left-padded with "0" to 13, with the check digit set.
    static QString sanitizeEan(const QString& code);
    // The length of a known encoding, 0 for "any" or an unknown name.
    static int encodingLength(const QString& encoding);
};

}  // namespace corvel
