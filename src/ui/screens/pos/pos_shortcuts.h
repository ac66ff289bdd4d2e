#pragma once

#include <QString>
#include <optional>

#include "ui/screens/pos/pos_key_event.h"

namespace corvel {

// What a key of the sale screen asks for.
enum class PosCommand {
    shortcutsHelp,
    chooseCustomer,
    focusSearch,
    hold,
    heldSales,
    editDiscount,
    editPrice,
    editQty,
    quickPayCash,
    quickPayCard,
    openPayment,
    zoomIn,
    zoomOut,
    zoomReset,
    openPrice,
    loyalty,
    saleOrder,
    proforma,
    labels,
    reprint,
    clearCart,
    previousLine,
    nextLine,
    createProduct,
    toggleReturn,
    increment,
    decrement,
    removeLine,
};

// The sale screen's fixed shortcuts: the keys that act whatever the state (function keys, Ctrl combinations, Up
// and Down). Keys whose meaning depends on the cart or the search field are the key handler's.
class PosShortcuts {
public:
    // The command of an unconditional shortcut, in the order the handler tests them; none for any other key.
    static std::optional<PosCommand> fixed(const PosKeyEvent& event);
    // The command that needs a selected line (keypad divide, plus and minus; Delete).
    static std::optional<PosCommand> lineKey(const PosKeyEvent& event);
    // Ctrl+N comes after the keypad and line keys in the order of tests.
    static bool isCreateProduct(const PosKeyEvent& event);
    // The character a numeric-keypad key stands for ("0".."9", "." for the decimal and comma keys); none for
    // every other key, the main keyboard's digits included.
    static std::optional<QChar> keypadCharacter(const PosKeyEvent& event);
    // The help text that names the command ("keys.…").
    static QString labelKey(PosCommand command);
    // Whether the command puts the focus back in the search field once it ends.
    static bool refocuses(PosCommand command);
    // The interface scale after a zoom step: 0 resets to 1.0; otherwise clamped to 0.7-1.6, one decimal.
    static double zoomed(double scale, double step);
};

}  // namespace corvel
