#pragma once

#include <QString>
#include <chrono>
#include <optional>
#include <vector>

#include "core/clock.h"

namespace corvel {

// Tells a keyboard-wedge scanner (a fast burst of keys ended by Enter) from typing. Times are key-event time
// stamps in microseconds; a zero time stamp means the event had none and the clock's wall time is used.
class BarcodeScanDetector {
public:
    using Micros = std::chrono::microseconds;

    static constexpr Micros kBurstReset{1'000'000};  // a longer pause before a key starts a new burst
    static constexpr Micros kMaxIdle{450'000};       // longest wait for Enter, and longest gap inside a burst

    BarcodeScanDetector(Micros maxDelay, int minLength, const Clock& clock);

    // Records the key; returns whether it came fast after the previous one.
    bool addCharacter(const QString& character, Micros timestamp);
    // On Enter: the scanned text, or none when the keys were typed. Always leaves the detector reset.
    std::optional<QString> terminate(Micros timestamp);
    void reset();

    Micros maxDelay() const { return m_maxDelay; }
    int minLength() const { return m_minLength; }
    const std::vector<QString>& characters() const { return m_characters; }
    const std::vector<Micros>& times() const { return m_times; }
    bool lastFast() const { return m_lastFast; }

private:
    Micros keyTime(Micros timestamp) const;
    QString joined(size_t from) const;

    Micros m_maxDelay;
    int m_minLength;
    const Clock& m_clock;
    std::vector<QString> m_characters;
    std::vector<Micros> m_times;
    bool m_lastFast = false;
};

}  // namespace corvel
