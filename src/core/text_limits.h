#pragma once

#include <QString>

namespace corvel {

// How long a text typed at the till may be. Each cap is far above any real use and far below what stalls an editor
// or prints a receipt metres long.
class TextLimits {
public:
    // A note on a sale line, printed under it.
    static constexpr int kLineNote = 500;
    // One field of a new customer (name, phone, email, street...).
    static constexpr int kCustomerField = 200;
    // A one-line text of a print template (its title).
    static constexpr int kTemplateLine = 200;
    // The header or footer of a print template: some forty lines of a receipt.
    static constexpr int kTemplateText = 2000;
    // Any other text asked in a dialog.
    static constexpr int kDialogText = 500;

    // The text cut to at most max UTF-16 units, never between the two halves of a surrogate pair.
    static QString capped(const QString& text, int max);
};

}  // namespace corvel
