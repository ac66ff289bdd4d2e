#pragma once

#include <QLocale>

#include "l10n/s.h"

class QObject;

namespace corvel {

// Loads the texts for a locale and makes them the ones S::of finds below a part of the interface.
class SDelegate {
public:
    // True for the languages of the text table: French, Arabic and English.
    static bool isSupported(const QLocale& locale);
    // The texts for the locale's language code, at once.
    static S load(const QLocale& locale);
    // The table never changes while the program runs.
    static bool shouldReload() { return false; }

    // Loads the locale's texts for scope and everything below it (the application object for the whole
    // interface). An unsupported locale clears the scope's language, so lookups fall back to French.
    static void install(QObject* scope, const QLocale& locale);
};

}  // namespace corvel
