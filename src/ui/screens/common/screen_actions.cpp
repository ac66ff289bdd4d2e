/*
 * Builds ready-wired title-bar buttons and the connection chip, with labels looked up through the
 * parent. A click starts the matching application controller call as a screen task and returns at
 * once, so the result never comes back to the button. The click handlers hold the application
 * context by reference, so it must outlive the buttons.
 */
#include "ui/screens/common/screen_actions.h"

#include <QPushButton>

#include "l10n/tr_context.h"
#include "state/app_context.h"
#include "state/app_controller.h"
#include "ui/controls/buttons.h"
#include "ui/controls/icon_buttons.h"
#include "ui/controls/icon_set.h"
#include "ui/controls/status_chip.h"
#include "ui/screens/common/screen_tasks.h"

namespace corvel {

QPushButton* ScreenActions::logout(AppContext& context, QWidget* parent, bool withText) {
    const QString label = TrContext::tr(parent, QStringLiteral("common.logout"));
    QPushButton* button = withText ? Buttons::text(label, parent) : IconButtons::make(Icon::Logout, label, parent);
    if (withText) {
        // The text button is made from its label alone, so the icon is added afterwards; the
        // icon-only variant already got it from make().
        IconButtons::setIcon(button, Icon::Logout);
    }
    // The button is also the connection's context object, so the handler goes away with it.
    QObject::connect(button, &QPushButton::clicked, button, [&context] {
        startScreenTask(context, context.appController().logout(), QStringLiteral("logout"));
    });
    return button;
}

QPushButton* ScreenActions::changePointOfSale(AppContext& context, QWidget* parent) {
    QPushButton* button = IconButtons::make(Icon::Swap, TrContext::tr(parent, QStringLiteral("config.change")), parent);
    QObject::connect(button, &QPushButton::clicked, button, [&context] {
        startScreenTask(context, context.appController().backToConfigs(), QStringLiteral("change point of sale"));
    });
    return button;
}

QPushButton* ScreenActions::switchCashier(AppContext& context, QWidget* parent) {
    QPushButton* button =
        IconButtons::make(Icon::Person, TrContext::tr(parent, QStringLiteral("cashier.switch")), parent);
    QObject::connect(button, &QPushButton::clicked, button, [&context] {
        startScreenTask(context, context.appController().switchCashier(), QStringLiteral("switch cashier"));
    });
    return button;
}

// The chip shows the state passed in at the call and follows no later change by itself.
StatusChip* ScreenActions::connectionChip(bool online, QWidget* parent) {
    if (online) {
        return new StatusChip(TrContext::tr(parent, QStringLiteral("status.online")), QColor(0xFF16A34Au),
                              Icon::CloudDone, false, parent);
    }
    return new StatusChip(TrContext::tr(parent, QStringLiteral("status.offline")), QColor(0xFF78716Cu), Icon::CloudOff,
                          false, parent);
}

}  // namespace corvel
