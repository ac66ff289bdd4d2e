/*
 * Decides when a line's menu is offered, what it lists and what a chosen entry does. The action of
 * an entry from entries() is passed to command() and edit(), of which at most one returns a value.
 * Nothing is stored: settings, layout and permissions come in as arguments.
 */
#include "ui/screens/pos/line_menu_model.h"

namespace corvel {

bool LineMenuModel::offered(bool keysInSettings, bool keysBeside, bool keysInPlan) {
    // Keys hidden by the settings give true whatever the rest says. Otherwise one visible place is
    // enough to withhold the menu: (true, false, true) gives false, (true, false, false) gives
    // true.
    return !keysInSettings || (!keysBeside && !keysInPlan);
}

// A refused permission disables its entry rather than removing it, so the other entries keep their
// places.
std::vector<LineMenuModel::Entry> LineMenuModel::entries(bool canDiscount, bool canChangePrice) {
    // The order of the keys: the quantity first, what changes the price next, the removal last.
    return {
        {Action::decrease, "pos.line_menu_minus", true, false},
        {Action::increase, "pos.line_menu_plus", true, false},
        {Action::quantity, "pos.line_menu_qty", true, false},
        {Action::toggleReturn, "pos.return_toggle", true, false},
        {Action::discount, "pos.line_menu_discount", canDiscount, false},
        {Action::price, "pos.line_menu_price", canChangePrice, false},
        {Action::note, "pos.line_menu_note", true, false},
        {Action::remove, "pos.remove", true, true},
    };
}

std::optional<PosCommand> LineMenuModel::command(Action action) {
    switch (action) {
        case Action::decrease:
            return PosCommand::decrement;
        case Action::increase:
            return PosCommand::increment;
        case Action::toggleReturn:
            return PosCommand::toggleReturn;
        case Action::remove:
            return PosCommand::removeLine;
        // The note gets nullopt here and from edit() as well; a new action left out of both
        // switches would look just like it.
        default:
            return std::nullopt;
    }
}

std::optional<LineEdit> LineMenuModel::edit(Action action) {
    switch (action) {
        case Action::quantity:
            return LineEdit::qty;
        case Action::discount:
            return LineEdit::discount;
        case Action::price:
            return LineEdit::price;
        default:
            return std::nullopt;
    }
}

}  // namespace corvel
