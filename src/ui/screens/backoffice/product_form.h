#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "core/json.h"

namespace corvel {

class PosBootstrap;
class S;

// The product creation form without widgets: its choices and the values it sends.
struct ProductForm {
    static constexpr int64_t kDefaultTaxes = -1;
    static constexpr int64_t kNoTax = 0;

    QString name;
    QString price;
    QString cost;
    QString barcode;
    QString reference;
    std::optional<int64_t> categoryId;
    int64_t taxChoice = kDefaultTaxes;  // -1 the server's default taxes, 0 no tax, else a tax id
    bool priceIncludesTax = true;
    bool isStorable = false;

    // The values for the server, or the error key "product.create_invalid" when the name is blank, or the price or
    // a typed cost is unreadable or negative.
    std::variant<Json, QString> values() const;
    enum class Field { name, price, cost };
    // The first field that makes the form invalid, in the order the form shows them; none when it is valid.
    std::optional<Field> invalidField() const;

    using Choice = std::pair<QString, std::optional<int64_t>>;
    // "None" first, then the point of sale's categories by lower-cased label: a category's name, or where another
    // has the same name (a "Bulk" under each department), its parents' names before it, so that each can be told.
    static std::vector<Choice> categoryChoices(const PosBootstrap& boot, const S& texts);
    // "Default tax (names)", "No tax", then each sale tax of the configuration that the point of sale knows.
    static std::vector<std::pair<QString, int64_t>> taxChoices(const PosBootstrap& boot, const S& texts);
};

}  // namespace corvel
