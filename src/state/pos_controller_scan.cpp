// Search, scanning and the product list: the grid's search text and category, Enter in the search field with its
// quantity forms, and scanned codes through the barcode rules and the catalogue's code index.

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

#include "core/app_exception.h"
#include "core/fmt.h"
#include "core/json_read.h"
#include "core/scan_sounds.h"
#include "core/text_limits.h"
#include "state/app_context.h"
#include "state/app_controller.h"
#include "state/app_services.h"
#include "state/pos_controller.h"
#include "state/settings_controller.h"

namespace corvel {

namespace {

TextParams codeParam(const QString& code) {
    return {{QStringLiteral("code"), code}};
}

QString partnerBarcode(const Partner& partner) {
    const Json& data = partner.data();
    const auto found = data.find("barcode");
    return found != data.end() && found->is_string() ? QString::fromStdString(found->get<std::string>()) : QString();
}

bool isLongNumber(const QString& code) {
    static const QRegularExpression digits(QStringLiteral("^\\d{6,}$"));
    return digits.match(code).hasMatch();
}

}  // namespace

const PosState& PosController::setQuery(const QString& text) {
    publish({.query = TextLimits::capped(text, TextLimits::kSearch)});
    return m_state;
}

const PosState& PosController::setCategory(std::optional<int64_t> categoryId) {
    publish({.categoryId = FieldChange<int64_t>(categoryId)});
    return m_state;
}

std::vector<Product> PosController::visibleProducts() const {
    const std::optional<Catalog>& catalog = _app().catalog();
    if (!catalog) {
        return {};
    }
    std::vector<Product> products = catalog->search(m_state.query(), categoryWithChildren(m_state.categoryId()));
    if (m_boot) {
        const std::vector<int64_t> openPrice = m_boot->config().openPriceProductIds();
        if (!openPrice.empty()) {
            std::erase_if(products, [&](const Product& p) {
                return std::find(openPrice.begin(), openPrice.end(), p.id()) != openPrice.end();
            });
        }
    }
    return products;
}

std::optional<std::unordered_set<int64_t>> PosController::categoryWithChildren(
    std::optional<int64_t> categoryId) const {
    if (!categoryId || !m_boot) {
        return std::nullopt;
    }
    std::unordered_set<int64_t> ids{*categoryId};
    for (bool added = true; added;) {
        added = false;
        for (const PosCategoryInfo& category : m_boot->posCategories()) {
            const std::optional<int64_t> parent = category.parentId();
            if (parent && ids.contains(*parent) && ids.insert(category.id()).second) {
                added = true;
            }
        }
    }
    return ids;
}

std::optional<CodeMatch> PosController::matchCode(const QString& code) const {
    const std::optional<Catalog>& catalog = _app().catalog();
    return catalog ? catalog->matchCode(code) : std::nullopt;
}

void PosController::beep(bool ok) {
    if (!_settings().scanSounds()) {
        return;
    }
    ScanSounds& sounds = m_services.scanSounds();
    ok ? sounds.success() : sounds.error();
}

void PosController::runGuarded(std::optional<Perm> perm, std::function<void()> action) {
    if (!perm) {
        action();
        return;
    }
    if (!m_guarded) {
        m_services.logger().warning(QStringLiteral("Refused without a permission guard: ") + PermInfo::text(*perm));
        return;
    }
    m_guarded(perm, std::move(action));
}

bool PosController::addGuarded(const Product& product, double qty) {
    const std::optional<Perm> perm = permissionForAdd(qty);
    if (!perm) {
        return addProduct(product, qty);
    }
    // The guard may ask a manager first; the code itself was understood.
    runGuarded(perm, [this, product, qty] { addProduct(product, qty); });
    return true;
}

bool PosController::scan(const QString& code, double factor) {
    const bool ok = _scan(code, factor);
    beep(ok);
    return ok;
}

bool PosController::_scan(const QString& code, double factor) {
    if (!_app().catalog()) {
        return false;
    }
    if (const std::optional<bool> handled = _scanNomenclature(code, factor)) {
        return *handled;
    }
    if (const std::optional<CodeMatch> match = matchCode(code)) {
        return addGuarded(match->product, match->quantity * factor);
    }
    _sayUnknownCode(code);
    return false;
}

void PosController::_sayUnknownCode(const QString& code, const QString& productCode) {
    const std::optional<Catalog>& catalog = _app().catalog();
    const std::optional<Product> withheld =
        catalog ? catalog->withheldByCode(productCode.isEmpty() ? code : productCode) : std::nullopt;
    if (withheld) {
        _say(QStringLiteral("pos.msg_withheld_barcode"), {{QStringLiteral("name"), withheld->name()}}, true);
        return;
    }
    _say(QStringLiteral("pos.msg_unknown_barcode"), codeParam(code), true);
}

std::optional<bool> PosController::_scanNomenclature(const QString& code, double factor) {
    if (!m_nomenclature || !_app().catalog()) {
        return std::nullopt;
    }
    const ParsedBarcode parsed = m_nomenclature->parse(code);
    const QString& type = parsed.type;
    if (type == QLatin1String("discount")) {
        if (m_cart->lines.empty()) {
            _say(QStringLiteral("pos.msg_no_line"), {}, true);
            return false;
        }
        // The last line, not the selected one: the code is scanned right after the article it applies to.
        CartLine& last = m_cart->lines.back();
        last.discount = std::clamp(parsed.value, 0.0, 100.0);
        last.discountBarcode = parsed.code;
        m_cart->selectedUuid = last.uuid;
        _recompute();
        return true;
    }
    if (type == QLatin1String("weight") || type == QLatin1String("price")) {
        if (const std::optional<CodeMatch> match = matchCode(parsed.baseCode)) {
            return _addEncodedLine(match->product, parsed, factor);
        }
        _sayUnknownCode(code, parsed.baseCode);
        return false;
    }
    if (type == QLatin1String("client")) {
        startTask(_scanCustomer(parsed.code), QStringLiteral("scanCustomer"));
        return true;
    }
    if (type == QLatin1String("cashier")) {
        _say(QStringLiteral("pos.msg_cashier_badge"), {}, true);
        return false;
    }
    if (type == QLatin1String("product") && parsed.baseCode != code) {
        if (const std::optional<CodeMatch> match = matchCode(parsed.baseCode)) {
            return addGuarded(match->product, match->quantity * factor);
        }
        return std::nullopt;
    }
    if (type == QLatin1String("alias") && parsed.code != code) {
        if (const std::optional<CodeMatch> match = matchCode(parsed.code)) {
            return addGuarded(match->product, match->quantity * factor);
        }
    }
    return std::nullopt;
}

bool PosController::_addEncodedLine(const Product& product, const ParsedBarcode& parsed, double factor) {
    if (sellingRefused()) {
        return false;
    }
    if (m_state.lastSale()) {
        publish({.lastSale = std::nullopt});
    }
    const bool weight = parsed.type == QLatin1String("weight");
    const double qty = weight ? parsed.value : factor;
    CartLineOptions options;
    options.scannedBarcode = parsed.code;
    if (parsed.type == QLatin1String("price")) {
        options.manualPrice = parsed.value;
    }
    if (!(std::isfinite(qty) && qty > 0)) {
        _say(QStringLiteral("pos.msg_unknown_barcode"), codeParam(parsed.code), true);
        return false;
    }
    m_cart->lines.emplace_back(product, qty, std::move(options));
    m_cart->selectedUuid = m_cart->lines.back().uuid;
    _recompute();
    return true;
}

QCoro::Task<void> PosController::_scanCustomer(QString code) {
    const std::weak_ptr<bool> alive = m_alive;
    std::optional<Partner> found;
    for (const Partner& partner : _app().partners()) {
        if (partnerBarcode(partner) == code) {
            found = partner;
            break;
        }
    }
    if (!found) {
        QList<Partner> answer;
        try {
            answer = co_await m_context.appController().searchPartners(code);
        } catch (const std::exception&) {
            answer.clear();
        }
        if (alive.expired()) {
            co_return;
        }
        for (const Partner& partner : answer) {
            if (partnerBarcode(partner) == code) {
                found = partner;
                break;
            }
        }
    }
    if (m_disposed) {
        co_return;
    }
    if (!found) {
        _say(QStringLiteral("pos.msg_unknown_customer_barcode"), codeParam(code), true);
        co_return;
    }
    setPartner(found);
    _say(QStringLiteral("pos.msg_customer_set"), {{QStringLiteral("name"), found->name()}}, false);
}

bool PosController::submitSearch(const QString& text) {
    static const QRegularExpression setQtyForm(QStringLiteral("^\\*\\s*(-?\\d+(?:[.,]\\d+)?)$"));
    static const QRegularExpression qtyAndCode(QStringLiteral("^(-?\\d+(?:[.,]\\d+)?)\\s*\\*\\s*(.+)$"));

    const QString trimmed = TextLimits::capped(text, TextLimits::kSearch).trimmed();
    if (trimmed.isEmpty()) {
        return false;
    }
    if (const QRegularExpressionMatch match = setQtyForm.match(trimmed); match.hasMatch()) {
        const CartLine* selected = m_cart->selectedLine();
        if (!selected) {
            _say(QStringLiteral("pos.msg_no_line"), {}, true);
            return true;
        }
        const QString uuid = selected->uuid;
        const double qty = Fmt::parseNumber(match.captured(1)).value_or(selected->qty);
        runGuarded(permissionForQty(uuid, qty), [this, uuid, qty] { setQty(uuid, qty); });
        return true;
    }
    double factor = 1;
    QString code = trimmed;
    bool quantityForm = false;
    if (const QRegularExpressionMatch match = qtyAndCode.match(trimmed); match.hasMatch()) {
        factor = Fmt::parseNumber(match.captured(1)).value_or(1.0);
        code = match.captured(2).trimmed();
        quantityForm = true;
    }
    if (const std::optional<bool> handled = _scanNomenclature(code, factor)) {
        beep(*handled);
        return *handled || quantityForm || isLongNumber(code);
    }
    if (const std::optional<CodeMatch> match = matchCode(code)) {
        const bool added = addGuarded(match->product, match->quantity * factor);
        beep(added);
        return added;
    }
    const std::optional<Catalog>& catalog = _app().catalog();
    const std::vector<Product> hits = catalog ? catalog->search(code, std::nullopt, 2) : std::vector<Product>();
    if (hits.size() == 1) {
        return addGuarded(hits.front(), factor);
    }
    if (!quantityForm && !isLongNumber(code)) {
        setQuery(code);
        return false;
    }
    beep(false);
    _sayUnknownCode(code);
    return true;
}

}  // namespace corvel
