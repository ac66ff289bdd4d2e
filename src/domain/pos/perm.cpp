/*
 * Answers questions about a guarded action from one constant table whose rows stand in enum order,
 * so an action's numeric value is its row index. Compile-time checks tie the table, the enum and
 * the count together. The reverse lookup, from a stored key to an action, searches the rows
 * instead.
 */
#include "domain/pos/perm.h"

namespace corvel {

namespace {

// The views point at string literals, so what key() and name() return stays valid for the whole
// run.
struct Row {
    Perm perm;
    std::string_view key;
    std::string_view name;
    bool basicDefault;
};

constexpr std::array<Row, kPermCount> kRows{{
    {Perm::discount, "discount", "discount", true},
    {Perm::price, "price", "price", false},
    {Perm::returnLine, "return_line", "returnLine", false},
    {Perm::removeLine, "remove_line", "removeLine", true},
    {Perm::clearCart, "clear_cart", "clearCart", true},
    {Perm::openPrice, "open_price", "openPrice", true},
    {Perm::reprint, "reprint", "reprint", true},
    {Perm::invoice, "invoice", "invoice", true},
    {Perm::customerCreate, "customer_create", "customerCreate", true},
    {Perm::productCreate, "product_create", "productCreate", false},
    {Perm::saleOrder, "sale_order", "saleOrder", true},
    {Perm::refundOrder, "refund_order", "refundOrder", false},
    {Perm::modifyOrder, "modify_order", "modifyOrder", false},
    {Perm::cashInOut, "cash_in_out", "cashInOut", false},
    {Perm::closeSession, "close_session", "closeSession", false},
    {Perm::sessionReport, "session_report", "sessionReport", false},
    {Perm::viewCost, "view_cost", "viewCost", false},
    {Perm::printLabels, "print_labels", "printLabels", true},
}};

// Indexes without a bounds check: perm must be a declared action.
const Row& row(Perm perm) {
    return kRows[static_cast<size_t>(perm)];
}

// A row in the wrong place would otherwise compile and give one action the key and default of
// another.
constexpr bool rowsInEnumOrder() {
    for (size_t i = 0; i < kRows.size(); ++i) {
        if (static_cast<size_t>(kRows[i].perm) != i) {
            return false;
        }
    }
    return true;
}
static_assert(rowsInEnumOrder());
// Names the last action: one added after it must be named here too, with a row of its own and the
// count raised.
static_assert(static_cast<size_t>(Perm::printLabels) + 1 == kPermCount);

}  // namespace

const std::array<Perm, kPermCount>& PermInfo::all() {
    // Built on the first call and shared from then on.
    static const std::array<Perm, kPermCount> perms = [] {
        std::array<Perm, kPermCount> list{};
        for (size_t i = 0; i < kPermCount; ++i) {
            list[i] = kRows[i].perm;
        }
        return list;
    }();
    return perms;
}

std::string_view PermInfo::key(Perm perm) {
    return row(perm).key;
}

bool PermInfo::basicDefault(Perm perm) {
    return row(perm).basicDefault;
}

std::string_view PermInfo::name(Perm perm) {
    return row(perm).name;
}

QString PermInfo::text(Perm perm) {
    const std::string_view n = name(perm);
    // The size is passed because a string_view does not promise a terminating zero.
    return QStringLiteral("Perm.") + QString::fromLatin1(n.data(), static_cast<qsizetype>(n.size()));
}

QString PermInfo::labelKey(Perm perm) {
    const std::string_view k = key(perm);
    return QStringLiteral("perm.") + QString::fromLatin1(k.data(), static_cast<qsizetype>(k.size()));
}

// The match is exact: "return_line" finds its action, while the name "returnLine" gives none.
std::optional<Perm> PermInfo::byKey(std::string_view key) {
    for (const Row& r : kRows) {
        if (r.key == key) {
            return r.perm;
        }
    }
    return std::nullopt;
}

}  // namespace corvel
