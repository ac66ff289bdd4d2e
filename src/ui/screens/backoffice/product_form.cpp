/*
 * Turns the text typed for a new product into the JSON that is sent, and builds the entries of the
 * category and tax boxes. values relies on invalidField to have refused bad numbers before it
 * dereferences the parsed ones. The ids handed out by the two choice lists come back in categoryId
 * and taxChoice, so the special tax values must mean the same in taxChoices and in values.
 */
#include "ui/screens/backoffice/product_form.h"

#include <QStringList>
#include <algorithm>
#include <map>
#include <set>

#include "core/fmt.h"
#include "core/text_limits.h"
#include "data/models/pos_bootstrap.h"
#include "l10n/s.h"

namespace corvel {

namespace {

// A blank cost counts as 0.0. Other text that is not a number gives no value, which invalidField
// reports.
std::optional<double> costOf(const QString& cost) {
    const QString text = cost.trimmed();
    return text.isEmpty() ? std::optional<double>(0.0) : Fmt::parseNumber(text);
}

}  // namespace

// Reports the first problem in the order name, price, cost: a blank name hides a bad cost until it
// is filled in. Zero is accepted for both amounts, a negative one is not.
std::optional<ProductForm::Field> ProductForm::invalidField() const {
    const std::optional<double> salePrice = Fmt::parseNumber(price.trimmed());
    const std::optional<double> costValue = costOf(cost);
    if (name.trimmed().isEmpty()) {
        return Field::name;
    }
    if (!salePrice || *salePrice < 0) {
        return Field::price;
    }
    if (!costValue || *costValue < 0) {
        return Field::cost;
    }
    return std::nullopt;
}

std::variant<Json, QString> ProductForm::values() const {
    if (invalidField()) {
        return QStringLiteral("product.create_invalid");
    }
    const QString trimmedName = name.trimmed();
    // Parsed exactly as in invalidField, so neither optional can be empty when it is dereferenced
    // below. A change to one parse must be made to the other.
    const std::optional<double> salePrice = Fmt::parseNumber(price.trimmed());
    const std::optional<double> costValue = costOf(cost);
    Json out = Json::object();
    out["name"] = trimmedName.toStdString();
    out["price"] = *salePrice;
    out["price_includes_tax"] = priceIncludesTax;
    out["standard_price"] = *costValue;
    // Trimmed before it is capped, so outer spaces do not use up the limit. A blank code is sent
    // as an empty string, not left out.
    out["barcode"] = TextLimits::capped(barcode.trimmed(), TextLimits::kProductCode).toStdString();
    out["default_code"] = TextLimits::capped(reference.trimmed(), TextLimits::kProductCode).toStdString();
    if (categoryId) {
        out["pos_categ_id"] = *categoryId;
    }
    // No tax sends an empty list and a positive id a list of one, while the default choice leaves
    // the key out. kDefaultTaxes must therefore be neither positive nor equal to kNoTax.
    if (taxChoice == kNoTax) {
        out["tax_ids"] = Json::array();
    } else if (taxChoice > 0) {
        out["tax_ids"] = Json::array({taxChoice});
    }
    out["is_storable"] = isStorable;
    return out;
}

std::vector<ProductForm::Choice> ProductForm::categoryChoices(const PosBootstrap& boot, const S& texts) {
    const std::vector<PosCategoryInfo>& all = boot.posCategories();
    std::map<int64_t, const PosCategoryInfo*> byId;
    for (const PosCategoryInfo& category : all) {
        byId.emplace(category.id(), &category);
    }
    // The names from this category up to its top-level one; a loop of parents (never sent) ends.
    const auto upwards = [&byId](const PosCategoryInfo& category) {
        QStringList names{category.name()};
        std::set<int64_t> seen{category.id()};
        for (std::optional<int64_t> parent = category.parentId(); parent && seen.insert(*parent).second;) {
            const auto found = byId.find(*parent);
            if (found == byId.end()) {
                // A parent that is not in the list ends the path at the last known name.
                break;
            }
            names.append(found->second->name());
            parent = found->second->parentId();
        }
        return names;
    };
    std::vector<QStringList> paths;
    for (const PosCategoryInfo& category : all) {
        paths.push_back(upwards(category));
    }
    struct Row {
        QString sortKey;
        Choice choice;
    };
    std::vector<Row> rows;
    for (size_t i = 0; i < all.size(); ++i) {
        // As few parents as tell it from every other category of its name.
        qsizetype depth = 1;
        // Two categories "Hot" under "Drinks" and "Food" match at depth 1 and differ at depth 2,
        // giving "Drinks / Hot" and "Food / Hot". Depth only grows, and paths that differ stay
        // different when lengthened, so one pass is enough. Identical full paths keep the same
        // label.
        for (size_t j = 0; j < all.size(); ++j) {
            if (j == i || paths[j].front() != paths[i].front()) {
                continue;
            }
            while (depth < paths[i].size() && paths[i].mid(0, depth) == paths[j].mid(0, depth)) {
                ++depth;
            }
        }
        QStringList names = paths[i].mid(0, depth);
        // Paths run from the category upwards, while labels start at the top.
        std::reverse(names.begin(), names.end());
        QStringList shown;
        for (const QString& name : names) {
            shown << Fmt::isolated(name);
        }
        // The key uses the bare names, so what isolated adds to the label cannot affect the order.
        rows.push_back({names.join(QStringLiteral(" / ")).toLower(),
                        Choice{names.size() > 1 ? shown.join(QStringLiteral(" / ")) : names.front(), all[i].id()}});
    }
    // Rows with equal keys keep the order of the source list. The entry for no category is put in
    // front afterwards, so it is never sorted in among the names.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.sortKey < b.sortKey; });
    std::vector<Choice> categories{Choice{texts.t(QStringLiteral("product.no_category")), std::nullopt}};
    for (Row& row : rows) {
        categories.push_back(std::move(row.choice));
    }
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
        // An unknown default tax still shows by its id: one named "21%" and an unknown 7 give
        // "(21%, #7)". An unknown sale tax is left out of the choices further down.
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
