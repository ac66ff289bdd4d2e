#pragma once

#include "state/app_phase.h"

class QWidget;

namespace corvel {

class AppContext;
class Navigator;

// The screen the root shows for each phase.
class PhasePages {
public:
    // nav is the window's navigator, where the screens open their pages and dialogs.
    static QWidget* make(AppPhase phase, AppContext& context, Navigator& nav, QWidget* parent);

private:
    static QWidget* starting(QWidget* parent);
};

}  // namespace corvel
