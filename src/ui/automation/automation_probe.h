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
// that only this user may open. It answers one JSON line for each request line: "windows", "widgets" or "fit". It never
// changes anything in the program, except that "fit" draws each window once more into a picture thrown away.
//
// "fit" answers the texts not shown whole ("cuts": a text wider or taller than its widget's room, a painted text
// past its box, a text or a control clipped by a parent that cannot scroll it into view) and the controls drawn
// over each other ("overlaps": a message bar over a list's rows, a control over a painted page; nothing under the
// lock screen's cover), by the same rules as the screen check of the drawn fixtures, in the states only a real sale
// reaches. Among the cuts are also what SightCheck finds: the control a screen is for not whole in view, a dialog
// squeezed below its content, a key's label much smaller than its neighbours'.
//
// Each widget (and each item, tab and menu entry) says whether a click at the centre of its visible part would
// reach it now ("clickable"): it is enabled, the point is not under another widget (a cover, a scrim, an overlay,
// a popup or a modal window elsewhere), its route is the one the navigator lets input through, and no fade is
// passing over it. A driver that waits for this never clicks through to a screen that is about to go.
class AutomationProbe final : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kFolderVariable = "CORVEL_AUTOMATION_DIR";
    // A widget that draws a passing picture over others (a fade) carries this property set to true: what shows
    // through it is not yet what the cashier sees, so nothing under it counts as clickable until it goes.
    static constexpr const char* kTransitionProperty = "corvelTransition";

    // The probe of this process (owned by parent), or none when the environment does not ask for one or the
    // socket cannot be opened (logged).
    static AutomationProbe* startFromEnvironment(const QString& role, QObject* parent);

    // The answer to one request line.
    static Json answer(const QString& request);
    static Json windows();
    static Json widgets();
    static Json fit();

private:
    AutomationProbe(QLocalServer* server, QObject* parent);
    void serve(QLocalSocket* socket);
};

}  // namespace corvel
