/*
 * Copies a toolkit key press into the plain record the sale screen's key handler reads.
 */
#include "ui/screens/pos/pos_key_event.h"

#include <QKeyEvent>

namespace corvel {

std::optional<PosKeyEvent> PosKeyEvent::from(const QKeyEvent& event) {
    if (event.type() != QEvent::KeyPress) {
        return std::nullopt;
    }
    PosKeyEvent key;
    key.key = event.key();
    // Keypad and top-row digits share one Qt key code; this modifier tells them apart.
    key.keypad = event.modifiers().testFlag(Qt::KeypadModifier);
    key.repeat = event.isAutoRepeat();
    key.ctrl = event.modifiers().testFlag(Qt::ControlModifier);
    key.text = event.text();
    // The toolkit stamps key events in milliseconds.
    key.time = std::chrono::milliseconds(event.timestamp());
    return key;
}

}  // namespace corvel
