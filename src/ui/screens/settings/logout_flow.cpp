/*
 * Asks for confirmation, closes the pages above the first one and then logs out, in that order; a
 * missing page or a refusal ends it with false.
 */
#include "ui/screens/settings/logout_flow.h"

#include "l10n/tr_context.h"
#include "state/app_controller.h"
#include "ui/controls/dialogs.h"
#include "ui/controls/navigator.h"
#include "ui/screens/settings/settings_navigation.h"

namespace corvel {

QCoro::Task<bool> LogoutFlow::run(QPointer<QWidget> page, AppController* controller, QString messageKey) {
    if (!page) {
        co_return false;
    }
    QPointer<Navigator> nav = Navigator::of(page);
    const QString title = TrContext::tr(page, QStringLiteral("common.logout"));
    const QString message = TrContext::tr(page, messageKey);
    const bool confirmed = co_await confirmDialog(page, title, message);
    if (!confirmed) {
        co_return false;
    }
    // The dialog was awaited, so the page and navigator may be gone by now; the logout goes on
    // without closing pages.
    if (page && nav && nav->routeOf(page) != nullptr) {
        closePagesAboveFirst(nav);
    }
    co_await controller->logout();
    co_return true;
}

}  // namespace corvel
