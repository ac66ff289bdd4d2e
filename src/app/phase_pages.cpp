/*
 * Builds the widget for an application phase. Each call to make creates a new one and hands it the
 * parent, so nothing is kept or reused between calls. The starting phase has no screen class of
 * its own and gets a bare page with a progress ring.
 */
#include "app/phase_pages.h"

#include <QVBoxLayout>

#include "ui/controls/progress_ring.h"
#include "ui/screens/pos/pos_screen.h"
#include "ui/screens/startup/cashier_screen.h"
#include "ui/screens/startup/config_select_screen.h"
#include "ui/screens/startup/connection_screen.h"
#include "ui/screens/startup/lock_screen.h"
#include "ui/screens/startup/session_screen.h"
#include "ui/screens/startup/sync_screen.h"
#include "ui/theme/theme.h"

namespace corvel {

QWidget* PhasePages::make(AppPhase phase, AppContext& context, Navigator& nav, QWidget* parent) {
    switch (phase) {
        case AppPhase::starting:
            return starting(parent);
        case AppPhase::connect:
            return new ConnectionScreen(context, nav, parent);
        case AppPhase::selectConfig:
            return new ConfigSelectScreen(context, parent);
        case AppPhase::syncing:
            return new SyncScreen(context, parent);
        case AppPhase::cashier:
            return new CashierScreen(context, parent);
        case AppPhase::session:
            return new SessionScreen(context, nav, parent);
        case AppPhase::pos:
            return new PosScreen(context, parent);
        case AppPhase::locked:
            return new LockScreen(context, parent);
    }
    // Reached only by a value outside the listed phases. With no default case above, the compiler
    // can warn when a new phase is not handled.
    return starting(parent);
}

QWidget* PhasePages::starting(QWidget* parent) {
    auto* page = new QWidget(parent);
    page->setObjectName(QStringLiteral("startingPage"));
    // A plain child widget paints no background by itself, and whatever lies beneath would show
    // through.
    page->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(page);
    layout->addStretch(1);
    layout->addWidget(new ProgressRing(Theme::of(parent).px(40), page), 0, Qt::AlignCenter);
    layout->addStretch(1);
    return page;
}

}  // namespace corvel
