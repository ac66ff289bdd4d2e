/*
 * Computes and verifies the weighted check digit of product codes. The length table gates
 * verification before the digit is compared, and padding reuses the same digit calculation.
 */
#include "domain/pos/ean_code.h"

namespace corvel {

int EanCode::checkDigit(const QString& code) {
    int sum = 0;
    int position = 0;
    for (qsizetype i = code.size() - 2; i >= 0; --i, ++position) {
        const QChar c = code.at(i);
        const int digit = (c >= u'0' && c <= u'9') ? c.unicode() - u'0' : 0;
        sum += (position % 2 == 0) ? 3 * digit : digit;
    }
    // The outer remainder turns 10 into 0: for "12345670" the weighted sum is 21+6+15+4+9+2+3 =
    // 60, so the digit is 0.
    return (10 - sum % 10) % 10;
}

int EanCode::encodingLength(const QString& encoding) {
    if (encoding == u"ean13") {
        return 13;
    }
    if (encoding == u"upca") {
        return 12;
    }
    if (encoding == u"ean8") {
        return 8;
    }
    return 0;
}

bool EanCode::checkEncoding(const QString& code, const QString& encoding) {
    if (encoding == u"any") {
        return true;
    }
    const int length = encodingLength(encoding);
    if (length == 0 || code.size() != length) {
        return false;
    }
    for (const QChar c : code) {
        if (c < u'0' || c > u'9') {
            return false;
        }
    }
    return code.back().unicode() - u'0' == checkDigit(code);
}

QString EanCode::sanitizeEan(const QString& code) {
    QString ean = code.left(13).rightJustified(13, u'0');
    // The computation skips the last position, so its old character has no influence.
    ean[12] = QChar(u'0' + checkDigit(ean));
    return ean;
}

}  // namespace corvel
