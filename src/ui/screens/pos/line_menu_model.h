#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "ui/screens/pos/pos_shortcuts.h"
#include "ui/screens/pos/sale_actions.h"

namespace corvel {

// The selected line's actions as a menu, where its keys are not on screen: a short cart column (a small till at a
// large zoom) leaves no room for their row, or the settings hide them. A tap on a line then selects it and opens
// its menu (the mouse's other button does anywhere), so that no action on a line needs the keyboard. The
// entries are the keys' own commands, asked the same permissions by the sale screen.
class LineMenuModel {
public:
    enum class Action { decrease, quantity, increase, toggleReturn, discount, price, note, remove };

    struct Entry {
        Action action;
        const char* textKey;
        bool enabled;
        bool danger;  // drawn in the error colour (the removal)
        bool operator==(const Entry&) const = default;
    };

    // Whether a line's tap opens its menu: its keys are wanted by the settings and shown by the column's plan (in a
    // row under the lines), or beside the lines, where the plan never hides them.
    static bool offered(bool keysInSettings, bool keysBeside, bool keysInPlan);
    static std::vector<Entry> entries(bool canDiscount, bool canChangePrice);

    // What an entry does: a command on the line, or an edit of the selected line (quantity, discount, price), or
    // its note (neither).
    static std::optional<PosCommand> command(Action action);
    static std::optional<LineEdit> edit(Action action);
};

}  // namespace corvel
