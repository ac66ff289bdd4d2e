/*
 * Replays timed key presses into the barcode scan detector and checks which text, if any, it hands
 * back when Enter arrives. A table of timelines covers whole scans, the one-key case and typing
 * mixed with a scan; two further tests follow the detector's state key by key. Times are passed in
 * explicitly or come from a manual clock, so no test waits in real time.
 */
#include <gtest/gtest.h>

#include <vector>

#include "domain/pos/barcode_scan_detector.h"

using namespace corvel;
using std::chrono::microseconds;
using std::chrono::milliseconds;

namespace {

// Event time stamps are far from zero: zero means "no time stamp".
constexpr microseconds kStart{5'000'000'000};

// A key press, timed in milliseconds after kStart.
struct Key {
    char character;
    int64_t atMs;
};

// One key per character, gapMs apart from fromMs on.
std::vector<Key> burst(const char* text, int64_t fromMs, int64_t gapMs) {
    std::vector<Key> keys;
    for (const char* c = text; *c; ++c, fromMs += gapMs) {
        keys.push_back({*c, fromMs});
    }
    return keys;
}

// Times are not shifted: b must already start after a ends, or the timeline would run backwards.
std::vector<Key> concat(std::vector<Key> a, const std::vector<Key>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

TEST(BarcodeScanDetector, KeyTimelines) {
    struct Case {
        const char* name;
        int64_t maxDelayMs;
        int minLength;
        std::vector<Key> keys;
        int64_t enterMs;
        std::optional<QString> expected;
    };
    // With a pause of 300, "a" comes at 0, "b" at 300 and the 13 digits from 600 to 720. That
    // makes 12 fast gaps out of 14, about 86%, so the typed letters stay in the result. A pause of
    // 600 leaves the same share of fast gaps, so it is the pause itself that cuts the prefix off.
    const auto typedThenScan = [](int64_t pauseMs) {
        return concat(concat(burst("a", 0, 0), burst("b", 300, 0)), burst("4006381333931", 300 + pauseMs, 10));
    };
    // The last key of "1234" falls at 60, so Enter at 510 is 450 ms later and accepted, while
    // Enter at 560 is 500 ms later and refused. A lone key has no gap between keys to judge, so
    // only Enter's delay counts: 100 ms passes and 101 does not, with a maximum delay of 50.
    const Case cases[] = {
        {"a burst", 50, 4, burst("1234", 0, 20), 80, QStringLiteral("1234")},
        {"Enter too late", 50, 4, burst("1234", 0, 20), 560, std::nullopt},
        {"Enter at the idle limit", 50, 4, burst("1234", 0, 20), 510, QStringLiteral("1234")},
        {"typed prefix kept within the burst rule", 50, 4, typedThenScan(300), 300 + 300 + 120 + 20,
         QStringLiteral("ab4006381333931")},
        {"typed prefix dropped after a long pause", 50, 4, typedThenScan(600), 300 + 600 + 120 + 20,
         QStringLiteral("4006381333931")},
        {"too short", 50, 4, burst("123", 0, 10), 40, std::nullopt},
        {"slow typing", 50, 4, burst("12345678", 0, 150), 1050 + 30, std::nullopt},
        {"one key is no burst", 50, 1, burst("7", 0, 0), 100, QStringLiteral("7")},
        {"one key, Enter too slow for a run", 50, 1, burst("7", 0, 0), 101, std::nullopt},
        {"one key below the minimum length", 50, 2, burst("7", 0, 0), 10, std::nullopt},
        // 2 fast gaps of 4 miss the 70% mark; the fast run at the end is long enough.
        {"mostly slow keys", 50, 3, concat(burst("ab", 0, 200), burst("cde", 400, 10)), 430, QStringLiteral("cde")},
    };
    for (const Case& c : cases) {
        ManualClock clock;
        BarcodeScanDetector detector(milliseconds(c.maxDelayMs), c.minLength, clock);
        for (const Key& key : c.keys) {
            detector.addCharacter(QString(QChar::fromLatin1(key.character)), kStart + milliseconds(key.atMs));
        }
        EXPECT_EQ(detector.terminate(kStart + milliseconds(c.enterMs)), c.expected) << c.name;
        // Enter empties the detector even when it yields no scan, so refused keys cannot run into
        // the next one.
        EXPECT_TRUE(detector.characters().empty()) << c.name;
        EXPECT_TRUE(detector.times().empty()) << c.name;
        EXPECT_FALSE(detector.lastFast()) << c.name;
    }
}

TEST(BarcodeScanDetector, FastFlagsAndPauseReset) {
    ManualClock clock;
    BarcodeScanDetector detector(milliseconds(50), 4, clock);
    EXPECT_FALSE(detector.addCharacter(QStringLiteral("a"), kStart));  // a first key is never fast
    // The limit is inclusive: a gap of 50 ms is fast, the next one of 51 ms is not.
    EXPECT_TRUE(detector.addCharacter(QStringLiteral("b"), kStart + milliseconds(50)));
    EXPECT_FALSE(detector.addCharacter(QStringLiteral("c"), kStart + milliseconds(101)));
    EXPECT_FALSE(detector.lastFast());
    EXPECT_EQ(detector.characters().size(), 3u);

    // More than a second of silence starts a new burst.
    EXPECT_FALSE(detector.addCharacter(QStringLiteral("d"), kStart + milliseconds(101 + 1001)));
    EXPECT_EQ(detector.characters(), std::vector<QString>{QStringLiteral("d")});
    // Exactly one second does not.
    detector.addCharacter(QStringLiteral("e"), kStart + milliseconds(101 + 2001));
    EXPECT_EQ(detector.characters().size(), 2u);

    detector.reset();
    EXPECT_TRUE(detector.characters().empty());
    EXPECT_FALSE(detector.lastFast());
    EXPECT_EQ(detector.terminate(kStart), std::nullopt);
}

TEST(BarcodeScanDetector, MissingAndOutOfOrderTimeStamps) {
    ManualClock clock;
    BarcodeScanDetector detector(milliseconds(30), 4, clock);
    const microseconds wall(clock.nowUtc().toMSecsSinceEpoch() * 1000);

    // Events without a time stamp take the wall clock.
    detector.addCharacter(QStringLiteral("1"), microseconds::zero());
    clock.advanceMs(10);
    EXPECT_TRUE(detector.addCharacter(QStringLiteral("2"), microseconds::zero()));
    EXPECT_EQ(detector.times(), (std::vector<microseconds>{wall, wall + milliseconds(10)}));

    // A time stamp from the past counts as no gap at all.
    EXPECT_TRUE(detector.addCharacter(QStringLiteral("3"), wall - milliseconds(500)));
    // The stored time is held at the previous key's, so the next key at 20 ms is measured from 10
    // ms.
    EXPECT_EQ(detector.times().back(), wall + milliseconds(10));
    detector.addCharacter(QStringLiteral("4"), wall + milliseconds(20));
    clock.advanceMs(20);
    // Enter without a time stamp reads the clock too, now 30 ms after the start and 10 ms after
    // the last key.
    EXPECT_EQ(detector.terminate(microseconds::zero()), QStringLiteral("1234"));
}
