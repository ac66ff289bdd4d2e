#pragma once

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>

class QWidget;

namespace corvel {

class AppController;

// Logging out from a settings page: asks first; once confirmed the pages above the first one close (when the
// asking page is still shown) and the application controller logs out, which needs no server.
class LogoutFlow {
public:
    // True when the user confirmed (the logout ran).
    static QCoro::Task<bool> run(QPointer<QWidget> page, AppController* controller, QString messageKey);
};

}  // namespace corvel
