/*
 * Turns PIN refusals into screen errors and renders those in a banner or as text. An error travels
 * as one of two alternatives, a translation key or an exception pointer, and each method tests for
 * the key first and treats the rest as the exception.
 */
#include "ui/screens/common/screen_error.h"

#include "l10n/tr_context.h"
#include "ui/controls/error_banner.h"

namespace corvel {

ScreenError ScreenErrors::of(const PinRefusal& refusal) {
    if (const QString* key = std::get_if<QString>(&refusal)) {
        return *key;
    }
    // The exception is wrapped without being thrown, so it fits the variant's second alternative.
    return std::make_exception_ptr(std::get<AppException>(refusal));
}

void ScreenErrors::show(ErrorBanner* banner, const std::optional<ScreenError>& error) {
    if (!error) {
        banner->hide();
        return;
    }
    if (const QString* key = std::get_if<QString>(&*error)) {
        banner->setErrorKey(*key);
    } else {
        banner->setError(std::get<std::exception_ptr>(*error));
    }
    banner->show();
}

QString ScreenErrors::text(const QObject* context, const ScreenError& error) {
    if (const QString* key = std::get_if<QString>(&error)) {
        return TrContext::tr(context, *key);
    }
    return TrContext::trError(context, std::get<std::exception_ptr>(error));
}

}  // namespace corvel
