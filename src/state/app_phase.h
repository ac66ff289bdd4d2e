#pragma once

#include <QString>

namespace corvel {

// Which screen the root shows. The order is the index the root uses.
enum class AppPhase { starting, connect, selectConfig, syncing, cashier, session, pos, locked };

// "AppPhase." followed by the value's name.
QString appPhaseText(AppPhase phase);

}  // namespace corvel
