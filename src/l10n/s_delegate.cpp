/*
 * Turns a locale into the language code that texts are looked up by, and keeps it as a dynamic
 * property on an object, where S::of meets it while climbing the parents.
 */
#include "l10n/s_delegate.h"

#include <QObject>

namespace corvel {

namespace {

QString languageCode(const QLocale& locale) {
    return QLocale::languageToCode(locale.language());
}

}  // namespace

bool SDelegate::isSupported(const QLocale& locale) {
    const QString code = languageCode(locale);
    return code == QLatin1String("fr") || code == QLatin1String("ar") || code == QLatin1String("en");
}

S SDelegate::load(const QLocale& locale) {
    return S(languageCode(locale));
}

void SDelegate::install(QObject* scope, const QLocale& locale) {
    if (scope == nullptr) {
        return;
    }
    // An invalid QVariant removes a dynamic property, so S::of climbs past this object to the next
    // ancestor.
    scope->setProperty(S::languageProperty, isSupported(locale) ? QVariant(load(locale).languageCode()) : QVariant());
}

}  // namespace corvel
