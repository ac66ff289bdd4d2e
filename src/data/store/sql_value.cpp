#include "data/store/sql_value.h"

#include <cmath>

namespace corvel {

std::optional<int64_t> SqlValue::toInteger() const {
    if (const auto* i = integerPtr()) {
        return *i;
    }
    if (const auto* r = realPtr()) {
        if (std::isfinite(*r) && std::trunc(*r) == *r && std::fabs(*r) < 9.2e18) {
            return static_cast<int64_t>(*r);
        }
    }
    return std::nullopt;
}

std::optional<double> SqlValue::toReal() const {
    if (const auto* r = realPtr()) {
        return *r;
    }
    if (const auto* i = integerPtr()) {
        return static_cast<double>(*i);
    }
    return std::nullopt;
}

std::optional<std::string> SqlValue::toText() const {
    if (const auto* t = textPtr()) {
        return *t;
    }
    return std::nullopt;
}

std::optional<QString> SqlValue::toQString() const {
    if (const auto* t = textPtr()) {
        return QString::fromStdString(*t);
    }
    return std::nullopt;
}

std::optional<QByteArray> SqlValue::toBlob() const {
    if (const auto* b = blobPtr()) {
        return *b;
    }
    return std::nullopt;
}

}  // namespace corvel
