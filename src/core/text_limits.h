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
    // What is typed or scanned in a search field: longer than any product name or code.
    static constexpr int kSearch = 200;
    // The notes of a session's opening or closing, kept by the server with the session.
    static constexpr int kSessionNote = 1000;
    // The reason of a cash move in or out, the label of its statement line on the server.
    static constexpr int kCashReason = 200;
    // A new product's barcode or internal reference: longer than any symbology carries.
    static constexpr int kProductCode = 128;

    // The text cut to at most max UTF-16 units, never between the two halves of a surrogate pair.
    static QString capped(const QString& text, int max);
    // A note as it is printed or sent: every run of line breaks (blank lines included) made one, none at either
    // end, then capped. A note of a few hundred line breaks would otherwise print a receipt metres long.
    static QString cappedNote(const QString& text, int max);
};

}  // namespace corvel
