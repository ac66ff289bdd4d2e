/*
 * Plays a cashier against a running corvel_pos: it reads the program's widgets as JSON over a
 * local socket, picks one by the fields of a Find, and sends mouse and keyboard input to the X
 * display at the coordinates read. Waiting is polling: waitUntil() repeats a condition every 100
 * ms until it holds, the process is seen to have ended or the time is up, and the last two go to
 * fail(), which throws with a report. start() has to come before any wait, as a process that is
 * not running counts as ended. Coordinates hold just for the moment they were read, so each click
 * uses the answer that ended its wait.
 */
#include "till_driver.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QRect>
#include <QThread>
#include <stdexcept>

namespace corvel::test {

namespace {

using nlohmann::json;

// A null or a number gives an empty string instead of an exception, so a field the probe leaves
// unset compares as empty text.
QString str(const json& value) {
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

// An empty field of the Find sets no condition, so a default Find matches the widgets that have a
// visible part, and a Find cannot ask for an empty text. The widget is const, so the keys read
// with [] have to be present.
bool matches(const json& widget, const Find& what) {
    if (!what.name.isEmpty() && str(widget["name"]) != what.name) {
        return false;
    }
    if (!what.className.isEmpty() && !str(widget["class"]).contains(what.className)) {
        return false;
    }
    if (!what.accessible.isEmpty() && str(widget["accessible"]) != what.accessible) {
        return false;
    }
    if (!what.text.isEmpty()) {
        const QString text = str(widget["text"]);
        if (what.partOfText ? !text.contains(what.text) : text != what.text) {
            return false;
        }
    }
    // A widget without a window number counts as -1 and so fails a Find that asks for window 0 or
    // above.
    if (what.window >= 0 && widget.value("window", -1) != what.window) {
        return false;
    }
    // The rectangle is x, y, width, height: [40, 60, 0, 20] has no width left on screen and does
    // not match.
    const json& visible = widget["visible_rect"];
    return visible.is_array() && visible.size() == 4 && visible[2].get<int>() > 0 && visible[3].get<int>() > 0;
}

}  // namespace

// Used in the messages of failed waits: "=" stands for an exact match and "~" for a part. The
// window number is not shown, so two Finds that differ just by it read the same.
QString describe(const Find& what) {
    QStringList parts;
    if (!what.name.isEmpty())
        parts << QStringLiteral("name=") + what.name;
    if (!what.text.isEmpty())
        parts << (what.partOfText ? QStringLiteral("text~") : QStringLiteral("text=")) + what.text;
    if (!what.className.isEmpty())
        parts << QStringLiteral("class~") + what.className;
    if (!what.accessible.isEmpty())
        parts << QStringLiteral("accessible=") + what.accessible;
    return parts.join(QLatin1Char(' '));
}

TillDriver::TillDriver(const VirtualDisplay& display, QString workDir, QString shotsDir)
    : m_display(display), m_workDir(std::move(workDir)), m_shotsDir(std::move(shotsDir)) {
    QDir().mkpath(m_shotsDir);
    QDir().mkpath(m_workDir + QStringLiteral("/probe"));
    // Leaves the directory to its owner alone (0700), whatever the umask gave it; the sockets that
    // widgets() and windows() connect to are looked for here.
    QFile::setPermissions(m_workDir + QStringLiteral("/probe"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Asks the program to end before m_process goes, since QProcess's own destructor would kill it.
TillDriver::~TillDriver() {
    stop();
}

void TillDriver::start(const QProcessEnvironment& environment) {
    QProcessEnvironment env = environment;
    // Set after the copy, so these win over what the caller passed: the windows must open on the
    // display that is clicked and captured.
    env.insert(QStringLiteral("DISPLAY"), m_display.display());
    env.insert(QStringLiteral("CORVEL_AUTOMATION_DIR"), m_workDir + QStringLiteral("/probe"));
    // An inherited platform such as "offscreen" would keep the windows off the X server.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    m_process.setProcessEnvironment(env);
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    // With merged channels the error output goes to this file too. The file is emptied at each
    // start.
    m_process.setStandardOutputFile(m_workDir + QStringLiteral("/corvel_pos.out"));
    m_process.start(QStringLiteral(CORVEL_POS_EXECUTABLE), {});
    // This says just that the process runs; its windows and its probe may come later, which is
    // what waitFor() is for.
    if (!m_process.waitForStarted(10000)) {
        throw std::runtime_error("corvel_pos did not start");
    }
}

void TillDriver::stop() {
    // Makes a second call harmless, such as the destructor's after a test has called stop() or
    // kill().
    if (m_process.state() == QProcess::NotRunning) {
        return;
    }
    m_process.terminate();
    if (!m_process.waitForFinished(15000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

// The wait lets running() turn false before the return, so that a test can start the program again
// on the same directory.
void TillDriver::kill() {
    m_process.kill();
    m_process.waitForFinished(10000);
}

// Needs a program that is still running: waitForFinished() is false for one that has already
// ended, which gives none here. waitForEnd() covers that case.
std::optional<int> TillDriver::endWhenAsked(int ms) {
    m_process.terminate();
    if (!m_process.waitForFinished(ms)) {
        m_process.kill();
        m_process.waitForFinished(5000);
        return std::nullopt;
    }
    // After a crash the exit code means nothing, so none is given.
    if (m_process.exitStatus() != QProcess::NormalExit) {
        return std::nullopt;
    }
    return m_process.exitCode();
}

std::optional<int> TillDriver::waitForEnd(int ms) {
    // waitForFinished() is also false when the process had ended before the call; the state tells
    // that from a timeout, and its exit code is then still read.
    if (!m_process.waitForFinished(ms) && m_process.state() != QProcess::NotRunning) {
        return std::nullopt;
    }
    if (m_process.exitStatus() != QProcess::NormalExit) {
        return std::nullopt;
    }
    return m_process.exitCode();
}

// Opens a new connection for each call. No answer, or one that is not a JSON object, becomes an
// empty list, so a program that is not listening yet looks like one without widgets and the
// polling goes on.
json TillDriver::widgets(const QString& role) const {
    const json answer =
        WindowProbe(m_workDir + QStringLiteral("/probe/") + role + QStringLiteral(".sock")).ask("widgets");
    return answer.is_object() ? answer.value("widgets", json::array()) : json::array();
}

json TillDriver::windows(const QString& role) const {
    const json answer =
        WindowProbe(m_workDir + QStringLiteral("/probe/") + role + QStringLiteral(".sock")).ask("windows");
    return answer.is_object() ? answer : json::object();
}

std::optional<json> TillDriver::find(const Find& what, const QString& role) const {
    std::optional<json> found;
    for (const json& widget : widgets(role)) {
        if (matches(widget, what)) {
            // No return here: a later match has to replace this one.
            found = widget;
        }
    }
    return found;
}

std::vector<json> TillDriver::findAll(const Find& what, const QString& role) const {
    std::vector<json> found;
    for (const json& widget : widgets(role)) {
        if (matches(widget, what)) {
            found.push_back(widget);
        }
    }
    return found;
}

json TillDriver::waitFor(const Find& what, int ms, const QString& role) {
    std::optional<json> found;
    // The condition keeps the widget that met it, so the caller gets that very answer and no
    // second lookup. waitUntil() returns just when the condition held, so found has a value below.
    waitUntil([&] { return (found = find(what, role)).has_value(); }, ms,
              QStringLiteral("a widget with ") + describe(what) + QStringLiteral(" in ") + role);
    return *found;
}

void TillDriver::waitGone(const Find& what, int ms) {
    waitUntil([&] { return !find(what).has_value(); }, ms, QStringLiteral("no widget with ") + describe(what));
}

// The condition is tried before the clock is read, so ms = 0 still gives one try. A try is not cut
// short: one slow probe answer can carry the wait past ms.
void TillDriver::waitUntil(const std::function<bool()>& condition, int ms, const QString& what) {
    const QDeadlineTimer deadline(ms);
    while (!condition()) {
        if (m_process.state() == QProcess::NotRunning) {
            fail(QStringLiteral("corvel_pos ended while waiting for ") + what);
        }
        if (deadline.hasExpired()) {
            fail(QStringLiteral("timed out waiting for ") + what);
        }
        QThread::msleep(100);
    }
}

QString TillDriver::textOf(const Find& what, int ms) {
    return str(waitFor(what, ms)["text"]);
}

// Takes x, y, width, height and clicks the middle, rounded down: [100, 200, 51, 30] is clicked at
// (125, 215).
void TillDriver::clickRect(const json& rect) {
    m_display.click(rect[0].get<int>() + rect[2].get<int>() / 2, rect[1].get<int>() + rect[3].get<int>() / 2);
}

json TillDriver::waitClickable(const Find& what, int ms) {
    std::optional<json> found;
    waitUntil(
        [&] {
            // Looks at the topmost match alone: while that one is not clickable the wait goes on,
            // even if another match under it would be.
            found = find(what);
            return found && found->value("clickable", false);
        },
        ms, QStringLiteral("a clickable widget with ") + describe(what));
    return *found;
}

void TillDriver::click(const Find& what, int ms) {
    clickRect(waitClickable(what, ms)["visible_rect"]);
}

void TillDriver::clickItem(const Find& view, const QString& itemText, int ms) {
    json item;
    waitUntil(
        [&] {
            const std::optional<json> found = find(view);
            if (!found) {
                return false;
            }
            // Items and tabs go into one list, items first, so one call serves item views and tab
            // bars.
            json candidates = found->value("items", json::array());
            for (const json& tab : found->value("tabs", json::array())) {
                candidates.push_back(tab);
            }
            for (const json& candidate : candidates) {
                if (str(candidate["text"]).contains(itemText) && candidate.value("clickable", false)) {
                    item = candidate;
                    return true;
                }
            }
            return false;
        },
        ms, QStringLiteral("a clickable item \"") + itemText + QStringLiteral("\" in ") + describe(view));
    clickRect(item["rect"]);
}

// Works in two stages, each with its own ms, so a call may take about twice that. The first waits
// for the entry to be offered and has its own loop, as its failure message lists the choices; the
// second opens the list and clicks.
void TillDriver::choose(const Find& dropDown, const QString& entry, int ms) {
    const auto offered = [&entry](const json& box) {
        for (const json& choice : box.value("choices", json::array())) {
            if (str(choice).contains(entry)) {
                return true;
            }
        }
        return false;
    };
    const QDeadlineTimer deadline(ms);
    std::optional<json> box;
    // The order matters: box is filled first and tested, and just then read by the two other
    // conditions.
    while (!(box = find(dropDown)) || !offered(*box) || !box->value("clickable", false)) {
        if (m_process.state() == QProcess::NotRunning) {
            fail(QStringLiteral("corvel_pos ended while waiting for ") + describe(dropDown));
        }
        if (deadline.hasExpired()) {
            QStringList choices;
            for (const json& choice : box ? box->value("choices", json::array()) : json::array()) {
                choices << QLatin1Char('"') + str(choice) + QLatin1Char('"');
            }
            fail(QStringLiteral("timed out waiting for a clickable drop-down with ") + describe(dropDown) +
                 QStringLiteral(" offering \"") + entry + QStringLiteral("\"; ") +
                 (box ? QStringLiteral("it offers ") + choices.join(QStringLiteral(", "))
                      : QStringLiteral("none shown")));
        }
        QThread::msleep(100);
    }
    // Until the drop-down shows the entry: its list, once open, is clicked at the entry; a list that did not open,
    // or closed before the click (a busy machine loses a press, or the page redraws the box under it), is opened
    // again once the last opening has had its rounds.
    const Find list = Find::ofClass(QStringLiteral("QComboBoxListView"));
    constexpr int kRoundsToOpen = 50;
    // Starts at the limit so that the first round may open the list at once. Afterwards 50 rounds
    // of at least 100 ms, some 5 seconds, pass before another press, which could otherwise close a
    // list slow to appear.
    int roundsSinceOpened = kRoundsToOpen;
    waitUntil(
        [&] {
            const std::optional<json> shown = find(dropDown);
            // The list must be gone too, or the next click of the test could land on it.
            if (shown && str((*shown)["text"]).contains(entry) && !find(list)) {
                return true;
            }
            if (const std::optional<json> open = find(list)) {
                for (const json& item : open->value("items", json::array())) {
                    if (str(item["text"]).contains(entry) && item.value("clickable", false)) {
                        clickRect(item["rect"]);
                        // Not yet success: a later round has to see the entry shown and the list
                        // closed.
                        return false;
                    }
                }
                return false;
            }
            // The increment comes first, so it counts each round without an open list, even when
            // the box cannot be clicked. Rounds with an open list return above and do not count.
            if (++roundsSinceOpened >= kRoundsToOpen && shown && offered(*shown) && shown->value("clickable", false)) {
                clickRect((*shown)["visible_rect"]);
                roundsSinceOpened = 0;
            }
            return false;
        },
        ms, describe(dropDown) + QStringLiteral(" showing \"") + entry + QLatin1Char('"'));
}

void TillDriver::scrollTo(const Find& what, const Find& area) {
    // Down first, then back up: a page may keep the place it was left at, below what is looked for.
    constexpr int kDown = 25;
    // 25 steps down, then 50 up, three notches each: 75 notches down and 150 up, so the way back
    // goes beyond where the search began.
    for (int step = 0; step < 3 * kDown; ++step) {
        if (find(what)) {
            return;
        }
        // The wheel turns over the area's vertical scroll bar: over the page it could land on a drop-down list
        // and change its value instead.
        // A page still being filled (its loading ring up on a busy machine) has no scroll bar yet: wait for the
        // bar, or for what is looked for, before calling it missing.
        QRect bar;
        // Tells the two ways the wait can end apart: the target came on screen, or a bar to turn
        // the wheel over was found.
        bool found = false;
        const auto barOrTarget = [&] {
            if (find(what)) {
                found = true;
                return true;
            }
            const json areaRect = waitFor(area)["visible_rect"];
            const QRect bounds(areaRect[0].get<int>(), areaRect[1].get<int>(), areaRect[2].get<int>(),
                               areaRect[3].get<int>());
            for (const json& widget : findAll(Find::ofClass(QStringLiteral("QScrollBar")))) {
                const json& r = widget["visible_rect"];
                const QRect rect(r[0].get<int>(), r[1].get<int>(), r[2].get<int>(), r[3].get<int>());
                // Higher than wide means vertical, and lying wholly within the area leaves out the
                // bars of other lists. With several, the last one is kept.
                if (rect.height() > rect.width() && bounds.contains(rect)) {
                    bar = rect;
                }
            }
            return !bar.isNull();
        };
        waitUntil(barOrTarget, 30000,
                  QStringLiteral("a scroll bar in ") + describe(area) + QStringLiteral(" to reach ") + describe(what));
        if (found) {
            return;
        }
        m_display.wheel(bar.center().x(), bar.center().y(), step < kDown ? 3 : -3);
        // Gives the page time to move before the next look.
        QThread::msleep(150);
    }
    // Gives the last step a second to show its result, then fails with the usual report.
    waitFor(what, 1000);
}

// The keys go to whatever has the focus, so a field has to be clicked first.
void TillDriver::type(const QString& text) {
    m_display.type(text, 30);
}

void TillDriver::key(const QString& keys) {
    m_display.key(keys);
}

// 5 ms between keys against 30 in type(), so the burst is faster than typing.
void TillDriver::scan(const QString& code) {
    m_display.type(code, 5);
    m_display.key(QStringLiteral("Return"));
}

void TillDriver::shot(const QString& name) {
    ++m_shots;
    // Two digits at least, so the files sort in the order taken: the seventh shot named "pay" is
    // "07-pay.png". A capture that fails is not reported, and the test goes on.
    const QString base = m_shotsDir + QStringLiteral("/%1-").arg(m_shots, 2, 10, QLatin1Char('0')) + name;
    m_display.capture(base + QStringLiteral(".png"), 0);
    // The second screen is captured just when the "display" role answers with a window.
    const json display = windows(QStringLiteral("display"));
    if (display.is_object() && !display.value("windows", json::array()).empty()) {
        m_display.capture(base + QStringLiteral("-customer.png"), 1);
    }
}

void TillDriver::fail(const QString& what) {
    QString report = what + QStringLiteral("\nOn screen:\n");
    for (const json& widget : widgets()) {
        const QString text = str(widget["text"]);
        const QString name = str(widget["name"]);
        const QString accessible = str(widget["accessible"]);
        if (text.isEmpty() && name.isEmpty() && accessible.isEmpty()) {
            continue;
        }
        // Passing the strings in one arg() call keeps a "%1" inside a widget's text from being
        // taken for a placeholder.
        report += QStringLiteral("  %1 name=%2 text=\"%3\" accessible=\"%4\"%5\n")
                      .arg(str(widget["class"]), name, text.left(80), accessible,
                           !widget.value("enabled", true)      ? QStringLiteral(" (disabled)")
                           : !widget.value("clickable", false) ? QStringLiteral(" (not clickable)")
                                                               : QString());
    }
    shot(QStringLiteral("failure"));
    report += QStringLiteral("Log tail:\n") + logText().right(3000);
    throw std::runtime_error(report.toStdString());
}

// Joins the logs in name order, so the tail that fail() prints comes from the last names. A file
// that cannot be opened is left out, and no directory gives an empty text.
QString TillDriver::logText() const {
    const QDir logs(m_workDir + QStringLiteral("/support/logs"));
    QString all;
    for (const QString& name : logs.entryList({QStringLiteral("*.log")}, QDir::Files, QDir::Name)) {
        QFile file(logs.filePath(name));
        if (file.open(QIODevice::ReadOnly)) {
            all += QString::fromUtf8(file.readAll());
        }
    }
    return all;
}

}  // namespace corvel::test
