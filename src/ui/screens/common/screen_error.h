#pragma once

#include <QString>
#include <exception>
#include <optional>
#include <variant>

#include "state/app_controller.h"

namespace corvel {

class ErrorBanner;

// A screen's own error: a translation key or an error object.
using ScreenError = std::variant<QString, std::exception_ptr>;

class ScreenErrors {
public:
    static ScreenError of(const PinRefusal& refusal);
    // Shows the error in the banner, or hides the banner when there is none.
    static void show(ErrorBanner* banner, const std::optional<ScreenError>& error);
    // The text the error reads as in context's language.
    static QString text(const QObject* context, const ScreenError& error);
};

}  // namespace corvel
