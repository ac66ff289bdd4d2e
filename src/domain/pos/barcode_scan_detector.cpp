/*
 * Decides from the gaps between keys whether a text came from a scanner. addCharacter() stores
 * each key and its time in two vectors of equal length; terminate() judges the stored burst and
 * empties both. A burst passes whole when enough of its gaps are fast, otherwise its fast tail may
 * pass alone.
 */
#include "domain/pos/barcode_scan_detector.h"

#include <algorithm>

namespace corvel {

// The clock is held by reference and must outlive the detector.
BarcodeScanDetector::BarcodeScanDetector(Micros maxDelay, int minLength, const Clock& clock)
    : m_maxDelay(maxDelay), m_minLength(minLength), m_clock(clock) {}

BarcodeScanDetector::Micros BarcodeScanDetector::keyTime(Micros timestamp) const {
    Micros t = timestamp;
    if (t == Micros::zero()) {
        t = Micros(m_clock.nowUtc().toMSecsSinceEpoch() * 1000);
    }
    // Recorded times never go backwards: an out-of-order event counts as a gap of 0.
    if (!m_times.empty() && t < m_times.back()) {
        t = m_times.back();
    }
    return t;
}

bool BarcodeScanDetector::addCharacter(const QString& character, Micros timestamp) {
    const Micros t = keyTime(timestamp);
    if (!m_times.empty() && t - m_times.back() > kBurstReset) {
        reset();
    }
    m_characters.push_back(character);
    m_times.push_back(t);
    const size_t n = m_times.size();
    m_lastFast = n >= 2 && m_times[n - 1] - m_times[n - 2] <= m_maxDelay;
    return m_lastFast;
}

std::optional<QString> BarcodeScanDetector::terminate(Micros timestamp) {
    const size_t n = m_characters.size();
    if (n == 0) {
        reset();
        return std::nullopt;
    }
    const Micros idle = keyTime(timestamp) - m_times.back();
    if (idle > kMaxIdle) {
        reset();
        return std::nullopt;
    }
    size_t fastGaps = 0;
    Micros largestGap = Micros::zero();
    for (size_t i = 1; i < n; ++i) {
        const Micros gap = m_times[i] - m_times[i - 1];
        if (gap <= m_maxDelay) {
            ++fastGaps;
        }
        largestGap = std::max(largestGap, gap);
    }
    std::optional<QString> scanned;
    const bool longEnough = static_cast<int64_t>(n) >= m_minLength && n >= 2;
    // At least 70 percent of the gaps must be fast, compared in whole numbers: 13 keys have 12
    // gaps, so 9 fast ones pass (90 >= 84) and 8 do not (80). A lone key has no gap and would pass
    // as 0 >= 0, hence the test for two keys.
    if (longEnough && fastGaps * 10 >= (n - 1) * 7 && largestGap <= kMaxIdle) {
        scanned = joined(0);
    } else if (idle <= 2 * m_maxDelay) {
        // A scan right after some typing: keep the fast run that ends at the last key.
        size_t start = n - 1;
        // If the first of 14 keys is followed by a 600 ms pause and the rest come fast, the test
        // above fails on the largest gap and this walk back keeps the last 13.
        while (start > 0 && m_times[start] - m_times[start - 1] <= m_maxDelay) {
            --start;
        }
        QString run = joined(start);
        if (run.size() >= m_minLength) {
            scanned = std::move(run);
        }
    }
    reset();
    return scanned;
}

void BarcodeScanDetector::reset() {
    m_characters.clear();
    m_times.clear();
    m_lastFast = false;
}

QString BarcodeScanDetector::joined(size_t from) const {
    QString text;
    for (size_t i = from; i < m_characters.size(); ++i) {
        text += m_characters[i];
    }
    return text;
}

}  // namespace corvel
