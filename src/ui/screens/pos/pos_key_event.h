#pragma once

#include <QString>
#include <chrono>
#include <optional>

class QKeyEvent;

namespace corvel {

// One key press as the sale screen's key handler reads it, apart from the toolkit's event so that the handler's
// decisions can be driven with explicit times.
struct PosKeyEvent {
    int key = 0;                        // Qt::Key
    bool keypad = false;                // from the numeric keypad
    bool repeat = false;                // an auto-repeat of a held key
    bool ctrl = false;                  // either Control key held
    QString text;                       // the typed character(s), if any
    std::chrono::microseconds time{0};  // the event's time stamp; 0 when it has none

    // Key presses only; null for anything else (releases included).
    static std::optional<PosKeyEvent> from(const QKeyEvent& event);
};

}  // namespace corvel
