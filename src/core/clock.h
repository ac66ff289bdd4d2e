#pragma once

#include <QDateTime>
#include <cstdint>

namespace corvel {

// The one source of time, injectable so tests can set and advance it.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime nowUtc() const = 0;
    QDateTime nowLocal() const { return nowUtc().toLocalTime(); }
    // Monotonic microseconds, for measuring intervals only.
    virtual int64_t monotonicMicros() const = 0;
};

class SystemClock final : public Clock {
public:
    QDateTime nowUtc() const override;
    int64_t monotonicMicros() const override;
};

// A clock that moves only when told to; for tests and replays.
class ManualClock final : public Clock {
public:
    explicit ManualClock(QDateTime startUtc = QDateTime::fromMSecsSinceEpoch(1'800'000'000'000LL, Qt::UTC))
        : m_now(startUtc.toUTC()) {}
    QDateTime nowUtc() const override { return m_now; }
    int64_t monotonicMicros() const override { return m_monotonic; }
    void setNowUtc(const QDateTime& t) {
        m_now = t.toUTC();
        m_pendingMicros = 0;
    }
    void advanceMs(int64_t ms) {
        m_now = m_now.addMSecs(ms);
        m_monotonic += ms * 1000;
    }
    void advanceMicros(int64_t us) {
        m_monotonic += us;
        // The wall clock counts whole milliseconds; keep the rest so that small steps still add up.
        m_pendingMicros += us;
        m_now = m_now.addMSecs(m_pendingMicros / 1000);
        m_pendingMicros %= 1000;
    }

private:
    QDateTime m_now;
    int64_t m_monotonic = 0;
    int64_t m_pendingMicros = 0;
};

}  // namespace corvel
