#pragma once

#include <QString>

#include "core/json.h"

namespace corvel {

// One packaging of a product: a barcode that stands for several units.
class ProductPackaging {
public:
    explicit ProductPackaging(Json data) : m_data(std::move(data)) {}

    const Json& data() const { return m_data; }

    // The text form of whatever "barcode" holds; empty when absent, null or false.
    QString barcode() const;
    // "qty" when it is a number; 1 when absent, null or not a number. Zero and negative values are returned as
    // they are: the caller decides what such a packaging stands for.
    double qty() const;

private:
    Json m_data;
};

}  // namespace corvel
