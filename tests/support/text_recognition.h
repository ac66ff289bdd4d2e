#pragma once

#include <QImage>
#include <QString>

namespace corvel::test {

// Reads the text of a printed document back with the tesseract program, so a test can check what a printer
// would have put on paper.
class TextRecognition {
public:
    struct Reading {
        QString text;   // tesseract's lines, as it read them
        QString error;  // why nothing was read: no program, a failure or the time-out
        bool ok() const { return error.isEmpty(); }
    };

    // lang is a document language: "fr", "en" or "ar". Documents mix scripts (Arabic product names on a French
    // receipt, Latin amounts and names on an Arabic one), so Arabic reads alongside French or English, and French
    // alongside Arabic.
    static Reading read(const QImage& image, const QString& lang, int timeoutMs = 30'000);

    // Text as compared: bidirectional marks dropped, every kind of space (the no-break and narrow no-break
    // spaces of amounts included) one plain space, runs of spaces collapsed, Arabic letter variants that OCR
    // confuses unified.
    static QString normalized(const QString& text);
    // Whether expected appears in text once both are normalized and their spaces ignored: OCR often splits or
    // joins words ("1 x45,50").
    static bool containsLoosely(const QString& text, const QString& expected);
};

}  // namespace corvel::test
