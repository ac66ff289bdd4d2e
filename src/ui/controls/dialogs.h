#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <optional>

#include "core/text_limits.h"
#include "ui/controls/toast_host.h"

class QWidget;

namespace corvel {

// The shared dialogs and the floating message. Each dialog opens as a route of the navigator of context's
// window and completes when it closes; titles and messages come already translated. Escape and a click on the
// scrim give what Cancel gives. The parameters are taken by value: the caller may be gone when they resume.

// A message at the bottom of the current screen, replacing the one showing; nothing without a navigator.
void showToast(const QWidget* context, const QString& message, bool error = false, bool warning = false);

QCoro::Task<void> infoDialog(QWidget* context, QString title, QString message);

struct ConfirmOptions {
    QString confirmLabel;  // empty: "common.confirm"
    bool danger = false;
};
// True only when the confirm button was pressed.
QCoro::Task<bool> confirmDialog(QWidget* context, QString title, QString message,
                                ConfirmOptions options = ConfirmOptions());

// The text exactly as typed (not trimmed), or none when cancelled. No more than maxLength characters can be typed.
QCoro::Task<std::optional<QString>> textDialog(QWidget* context, QString title, QString initial, int maxLines = 1,
                                               int maxLength = TextLimits::kDialogText);

// A secret typed in a hidden field below the message, or none when cancelled; confirmLabel names the button that
// gives it.
QCoro::Task<std::optional<QString>> secretDialog(QWidget* context, QString title, QString message, QString fieldLabel,
                                                 QString confirmLabel);

struct NumberDialogOptions {
    std::optional<double> hint;
    std::optional<double> initial;
    std::optional<double> max;
};
// The number typed on the keypad (never above max), or none when cancelled.
QCoro::Task<std::optional<double>> numberDialog(QWidget* context, QString title,
                                                NumberDialogOptions options = NumberDialogOptions());

}  // namespace corvel
