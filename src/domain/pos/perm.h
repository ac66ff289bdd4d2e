#pragma once

#include <QString>
#include <array>
#include <optional>
#include <string_view>

namespace corvel {

// The guarded cashier actions, in the order every list of actions follows.
enum class Perm {
    discount,
    price,
    returnLine,
    removeLine,
    clearCart,
    openPrice,
    reprint,
    invoice,
    customerCreate,
    productCreate,
    saleOrder,
    refundOrder,
    modifyOrder,
    cashInOut,
    closeSession,
    sessionReport,
    viewCost,
    printLabels,
};

inline constexpr size_t kPermCount = 18;

// Storage keys, defaults for basic users and text forms of `Perm` values.
class PermInfo {
public:
    static const std::array<Perm, kPermCount>& all();
    // The key under which a role's setting is stored ("return_line").
    static std::string_view key(Perm perm);
    // Whether a basic user (cashier) may do it when nothing is stored; advanced users may do everything.
    static bool basicDefault(Perm perm);
    // The value's name ("returnLine").
    static std::string_view name(Perm perm);
    // "Perm." followed by the name.
    static QString text(Perm perm);
    // The translation key of the action's label ("perm.return_line").
    static QString labelKey(Perm perm);
    static std::optional<Perm> byKey(std::string_view key);
};

}  // namespace corvel
