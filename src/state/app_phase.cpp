/*
 * Maps a phase to fixed text through a switch with one case per enumerator, so AppPhase::pos gives
 * "AppPhase.pos".
 */
#include "state/app_phase.h"

namespace corvel {

QString appPhaseText(AppPhase phase) {
    // Stays in place for a number cast to AppPhase that matches no enumerator. With no default
    // label, a compiler can warn when a new phase has no case here.
    const char* name = "starting";
    switch (phase) {
        case AppPhase::starting:
            name = "starting";
            break;
        case AppPhase::connect:
            name = "connect";
            break;
        case AppPhase::selectConfig:
            name = "selectConfig";
            break;
        case AppPhase::syncing:
            name = "syncing";
            break;
        case AppPhase::cashier:
            name = "cashier";
            break;
        case AppPhase::session:
            name = "session";
            break;
        case AppPhase::pos:
            name = "pos";
            break;
        case AppPhase::locked:
            name = "locked";
            break;
    }
    return QStringLiteral("AppPhase.") + QLatin1String(name);
}

}  // namespace corvel
