/*
 * Cuts an edit's text back to max, with its signals blocked meanwhile so that a handler of each
 * change is not entered again.
 */
#include "ui/controls/plain_text_cap.h"

#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTextCursor>

#include "core/text_limits.h"

namespace corvel {

void capPlainText(QPlainTextEdit* edit, int max) {
    const QString text = edit->toPlainText();
    if (text.size() <= max) {
        return;
    }
    const QSignalBlocker blocker(edit);
    edit->setPlainText(TextLimits::capped(text, max));
    edit->moveCursor(QTextCursor::End);
}

}  // namespace corvel
