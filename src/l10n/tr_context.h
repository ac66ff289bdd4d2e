#pragma once

#include <QString>
#include <exception>

#include "l10n/s.h"

class QObject;

namespace corvel {

// The lookups of a screen, in the language of the interface at that screen (S::of).
class TrContext {
public:
    static QString tr(const QObject* context, const QString& key, const TextParams& params = {});
    static QString trError(const QObject* context, const std::exception& error);
    static QString trError(const QObject* context, const std::exception_ptr& error);
};

}  // namespace corvel
