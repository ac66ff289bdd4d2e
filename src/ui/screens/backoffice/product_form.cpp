#include "ui/screens/backoffice/product_form.h"

#include <QStringList>
#include <algorithm>

#include "core/fmt.h"
#include "core/text_limits.h"
#include "data/models/pos_bootstrap.h"
#include "l10n/s.h"

namespace corvel {

std::variant<Json, QString> ProductForm::values() const {
    const QString invalid = QStringLiteral("product.create_invalid");
    const QString trimmedName = name.trimmed();
    const std::optional<double> salePrice = Fmt::parseNumber(price.trimmed());
    const QString costText = cost.trimmed();
    const std::optional<double> costValue =
        costText.isEmpty() ? std::optional<double>(0.0) : Fmt::parseNumber(costText);
    if (trimmedName.isEmpty() || !salePrice || *salePrice < 0 || !costValue || *costValue < 0) {
        return invalid;
    }
    Json out = Json::object();
    out["name"] = trimmedName.toStdString();
    out["price"] = *salePrice;
    out["price_includes_tax"] = priceIncludesTax;
    out["standard_price"] = *costValue;
    out["barcode"] = TextLimits::capped(barcode.trimmed(), TextLimits::kProductCode).toStdString();
    out["default_code"] = TextLimits::capped(reference.trimmed(), TextLimits::kProductCode).toStdString();
    if (categoryId) {
        out["pos_categ_id"] = *categoryId;
    }
    if (taxChoice == kNoTax) {
        out["tax_ids"] = Json::array();
    } else if (taxChoice > 0) {
        out["tax_ids"] = Json::array({taxChoice});
    }
    out["is_storable"] = isStorable;
    return out;
}

std::vector<ProductForm::Choice> ProductForm::categoryChoices(const PosBootstrap& boot, const S& texts) {
    std::vector<Choice> categories;
    for (const PosCategoryInfo& category : boot.posCategories()) {
        categories.emplace_back(category.name(), category.id());
    }
    std::stable_sort(categories.begin(), categories.end(),
                     [](const Choice& a, const Choice& b) { return a.first.toLower() < b.first.toLower(); });
    categories.insert(categories.begin(), Choice{texts.t(QStringLiteral("product.no_category")), std::nullopt});
    return categories;
}

std::vector<std::pair<QString, int64_t>> ProductForm::taxChoices(const PosBootstrap& boot, const S& texts) {
    const auto nameOf = [&boot](int64_t id) -> std::optional<QString> {
        for (const TaxDef& tax : boot.taxes()) {
            if (tax.id == id) {
                return QString::fromStdString(tax.name);
            }
        }
        return std::nullopt;
    };
    QString defaultLabel = texts.t(QStringLiteral("product.tax_default"));
    QStringList defaults;
    for (const int64_t id : boot.config().defaultSaleTaxIds()) {
        defaults.append(nameOf(id).value_or(QStringLiteral("#") + QString::number(id)));
    }
    if (!defaults.isEmpty()) {
        defaultLabel += QStringLiteral(" (") + defaults.join(QStringLiteral(", ")) + QStringLiteral(")");
    }
    std::vector<std::pair<QString, int64_t>> choices{{defaultLabel, kDefaultTaxes},
                                                     {texts.t(QStringLiteral("product.tax_none")), kNoTax}};
    for (const int64_t id : boot.config().saleTaxIds()) {
        if (const std::optional<QString> name = nameOf(id)) {
            choices.emplace_back(*name, id);
        }
    }
    return choices;
}

}  // namespace corvel
