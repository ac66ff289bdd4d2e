#pragma once

#include <QString>

namespace corvel {

// What a scanner burst asks for: the code to scan, how many times (a quantity and a star typed before the scan,
// or sent by the scanner in front of the code) and the text left in the search field afterwards.
struct ScanBurst {
    QString code;
    double factor = 1;
    QString rest;

    // code: what the scanner detector recognised; fieldText: the search field's text at the end of the burst
    // (the burst's characters usually at its end).
    static ScanBurst read(const QString& code, const QString& fieldText);

    bool operator==(const ScanBurst&) const = default;
};

}  // namespace corvel
