#pragma once

class QPlainTextEdit;

namespace corvel {

// QPlainTextEdit has no maximum length: called on each change, this cuts a longer text (a paste) back to max
// characters and leaves the cursor at its end.
void capPlainText(QPlainTextEdit* edit, int max);

}  // namespace corvel
