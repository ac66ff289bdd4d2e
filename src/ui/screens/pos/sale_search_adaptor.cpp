/*
 * Turns typed text and scanned codes into sale changes, and filters the product grid by the stored
 * text and category. Typed text is tried as a quantity for the selected line, then as a code with
 * an optional factor, then as a search with a single hit, and last as the grid's filter. Additions
 * and quantity changes pass through the guard callback with the permission they need, so they may
 * happen after the calling method has returned.
 */
#include "ui/screens/pos/sale_search_adaptor.h"

#include <QRegularExpression>
#include <algorithm>

#include "core/fmt.h"
#include "state/app_controller.h"
#include "state/pos_controller.h"

namespace corvel {

SaleSearchAdaptor::SaleSearchAdaptor(PosController& pos, AppController& app, Guarded guarded, QObject* parent)
    : QObject(parent), m_pos(pos), m_app(app), m_guarded(std::move(guarded)) {}

void SaleSearchAdaptor::setQuery(const QString& text) {
    // The signal is sent only on a real change, so a listener may write the same value back
    // without starting a loop.
    if (text != m_query) {
        m_query = text;
        emit changed();
    }
}

void SaleSearchAdaptor::setCategory(std::optional<int64_t> id) {
    if (id != m_categoryId) {
        m_categoryId = id;
        emit changed();
    }
}

std::vector<Product> SaleSearchAdaptor::visibleProducts() const {
    const std::optional<Catalog>& catalog = m_app.state().catalog();
    if (!catalog) {
        return {};
    }
    std::vector<Product> products = catalog->search(m_query, categoryWithChildren(m_categoryId));
    if (const auto& boot = m_app.state().boot()) {
        const std::vector<int64_t> openPrice = boot->config().openPriceProductIds();
        std::erase_if(products, [&](const Product& p) {
            return std::find(openPrice.begin(), openPrice.end(), p.id()) != openPrice.end();
        });
    }
    return products;
}

std::optional<std::unordered_set<int64_t>> SaleSearchAdaptor::categoryWithChildren(std::optional<int64_t> id) const {
    const auto& boot = m_app.state().boot();
    // Without the boot data the category tree is unknown, so even a chosen category then filters
    // nothing.
    if (!id || !boot) {
        return std::nullopt;
    }
    std::unordered_set<int64_t> ids{*id};
    // Passes repeat until one adds nothing, because a child may be listed before its parent. With
    // 3 under 2 under 1, listed as 3, 2, the first pass from 1 adds 2, the second adds 3 and the
    // third ends the loop. An id already in the set does not count as added, so a cycle ends too.
    for (bool added = true; added;) {
        added = false;
        for (const PosCategoryInfo& category : boot->posCategories()) {
            const std::optional<int64_t> parent = category.parentId();
            if (parent && ids.contains(*parent) && ids.insert(category.id()).second) {
                added = true;
            }
        }
    }
    return ids;
}

bool SaleSearchAdaptor::submitSearch(const QString& rawText) {
    static const QRegularExpression setQty(QStringLiteral("^\\*\\s*(-?\\d+(?:[.,]\\d+)?)$"));
    static const QRegularExpression qtyAndCode(QStringLiteral("^(-?\\d+(?:[.,]\\d+)?)\\s*\\*\\s*(.+)$"));
    static const QRegularExpression longDigits(QStringLiteral("^\\d{6,}$"));

    const QString text = rawText.trimmed();
    if (text.isEmpty()) {
        return false;
    }
    if (const auto match = setQty.match(text); match.hasMatch()) {
        const std::optional<QString>& selected = m_pos.state().cart().selectedUuid;
        if (!selected) {
            m_pos.say(QStringLiteral("pos.msg_no_line"));
            // The text counts as used even with no line selected, so it is not searched for as a
            // product.
            return true;
        }
        const CartLine* line = m_pos.state().cart().selectedLine();
        // A number that cannot be parsed keeps the line's present quantity.
        const double qty = Fmt::parseNumber(match.captured(1)).value_or(line ? line->qty : 1.0);
        // The uuid is copied because the selection may change before the guarded action runs.
        const QString uuid = *selected;
        m_guarded(m_pos.permissionForQty(uuid, qty), [this, uuid, qty] { m_pos.setQty(uuid, qty); });
        return true;
    }
    double factor = 1;
    QString code = text;
    bool quantityForm = false;
    // "3 * ABC" gives factor 3 and code "ABC"; plain text keeps factor 1.
    if (const auto match = qtyAndCode.match(text); match.hasMatch()) {
        factor = Fmt::parseNumber(match.captured(1)).value_or(1.0);
        code = match.captured(2).trimmed();
        quantityForm = true;
    }
    if (addMatch(code, factor)) {
        return true;
    }
    if (const std::optional<Catalog>& catalog = m_app.state().catalog()) {
        const std::vector<Product> hits = catalog->search(code, std::nullopt, 2);
        // Only a single hit is added; with several the choice would be ambiguous.
        if (hits.size() == 1) {
            add(hits.front(), factor);
            return true;
        }
    }
    // Plain text such as "12345" becomes the grid's filter and stays in the field. Six digits or
    // more, or any quantity form, are reported as an unknown code instead.
    if (!quantityForm && !longDigits.match(code).hasMatch()) {
        setQuery(code);
        return false;
    }
    m_pos._say(QStringLiteral("pos.msg_unknown_barcode"), {{QStringLiteral("code"), code}}, true);
    return true;
}

bool SaleSearchAdaptor::scan(const QString& code, double factor) {
    // No message is given while the catalogue is absent, as the code cannot be judged unknown yet.
    if (!m_app.state().catalog()) {
        return false;
    }
    if (addMatch(code, factor)) {
        return true;
    }
    m_pos._say(QStringLiteral("pos.msg_unknown_barcode"), {{QStringLiteral("code"), code}}, true);
    return false;
}

bool SaleSearchAdaptor::addMatch(const QString& code, double factor) {
    const std::optional<Catalog>& catalog = m_app.state().catalog();
    if (!catalog) {
        return false;
    }
    const std::optional<CodeMatch> match = catalog->matchCode(code);
    if (!match) {
        return false;
    }
    // The match's own quantity is multiplied: 6 in the match and a factor of 2 add 12.
    add(match->product, match->quantity * factor);
    return true;
}

void SaleSearchAdaptor::add(const Product& product, double qty) {
    // Product and quantity are captured by value, since the action may outlive the caller's
    // references.
    m_guarded(PosController::permissionForAdd(qty), [this, product, qty] { m_pos.addProduct(product, qty); });
}

}  // namespace corvel
