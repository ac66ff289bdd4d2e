#pragma once

#include <QObject>
#include <QString>

#include "core/json.h"

class QLocalServer;
class QLocalSocket;

namespace corvel {

// A read-only view of the process's windows for automated runs of the real program: what is on screen, where,
// with which text, so a driver outside the process can aim its real mouse and key events. Enabled only when the
// environment names a folder in "CORVEL_AUTOMATION_DIR"; it then listens on "<folder>/<role>.sock", a local socket
// that only this user may open. It answers one JSON line for each request line: "windows" or "widgets". It never
// changes anything in the program.
class AutomationProbe final : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kFolderVariable = "CORVEL_AUTOMATION_DIR";

    // The probe of this process (owned by parent), or none when the environment does not ask for one or the
    // socket cannot be opened (logged).
    static AutomationProbe* startFromEnvironment(const QString& role, QObject* parent);

    // The answer to one request line.
    static Json answer(const QString& request);
    static Json windows();
    static Json widgets();

private:
    AutomationProbe(QLocalServer* server, QObject* parent);
    void serve(QLocalSocket* socket);
};

}  // namespace corvel
