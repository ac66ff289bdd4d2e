#pragma once

#include "state/app_phase.h"

class QWidget;

namespace corvel {

class AppContext;

// The page the root shows for each phase. Phases whose screens are not built yet get a placeholder that names
// the phase and offers the application controller's actions.
class PhasePages {
public:
    static QWidget* make(AppPhase phase, AppContext& context, QWidget* parent);

private:
    static QWidget* starting(QWidget* parent);
    static QWidget* connect(AppContext& context, QWidget* parent);
    static QWidget* selectConfig(AppContext& context, QWidget* parent);
    static QWidget* syncing(AppContext& context, QWidget* parent);
    static QWidget* session(AppContext& context, QWidget* parent);
    static QWidget* cashier(AppContext& context, QWidget* parent);
    static QWidget* pos(AppContext& context, QWidget* parent);
    static QWidget* locked(AppContext& context, QWidget* parent);
};

}  // namespace corvel
