/*
 * Looks up the language from the context object on each call and keeps nothing, so a newly
 * installed language applies from the next lookup on.
 */
#include "l10n/tr_context.h"

namespace corvel {

QString TrContext::tr(const QObject* context, const QString& key, const TextParams& params) {
    return S::of(context).t(key, params);
}

QString TrContext::trError(const QObject* context, const std::exception& error) {
    return S::of(context).error(error);
}

QString TrContext::trError(const QObject* context, const std::exception_ptr& error) {
    return S::of(context).error(error);
}

}  // namespace corvel
