#pragma once

#include <QString>
#include <QStringList>
#include <ostream>

// Readable QString values in test failure messages. Found by argument-dependent lookup, so they live in Qt's
// (global) namespace.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QStringList& texts, std::ostream* out) {
    *out << '[';
    for (qsizetype i = 0; i < texts.size(); ++i) {
        *out << (i ? ", " : "") << '"' << texts[i].toStdString() << '"';
    }
    *out << ']';
}
