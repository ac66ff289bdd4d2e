#pragma once

#include <QDir>
#include <QProcess>
#include <QString>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>

#include "virtual_display.h"
#include "window_probe.h"

namespace corvel::test {

// What to look for among a program's widgets: every field given must match ("text" exactly, or as a part when
// `partOfText`); the last match in the window order wins, which is the one drawn on top (dialogs come after the
// screens under them). Only widgets with a part left unclipped on screen match.
struct Find {
    QString name;
    QString text;
    QString className;  // a part of the class name, "TapCard" for corvel::TapCard
    QString accessible;
    bool partOfText = false;
    int window = -1;  // -1: any window of the program

    static Find named(QString name) { return Find().withName(std::move(name)); }
    static Find ofClass(QString part) { return Find().withClass(std::move(part)); }
    static Find showing(QString text) { return Find().withText(std::move(text)); }
    static Find containing(QString text) { return Find().withTextPart(std::move(text)); }
    Find withName(QString value) && {
        name = std::move(value);
        return std::move(*this);
    }
    Find withText(QString value) && {
        text = std::move(value);
        return std::move(*this);
    }
    Find withTextPart(QString value) && {
        text = std::move(value);
        partOfText = true;
        return std::move(*this);
    }
    Find withClass(QString value) && {
        className = std::move(value);
        return std::move(*this);
    }
    Find withAccessible(QString value) && {
        accessible = std::move(value);
        return std::move(*this);
    }
};

// Runs corvel_pos on the virtual display and plays a cashier: finds widgets through the program's automation
// probe, aims the real mouse at them, types on the real keyboard, captures every step. A step that does not come
// to pass in time throws with a capture and the widgets on screen, so the test says where the day broke.
class TillDriver {
public:
    TillDriver(const VirtualDisplay& display, QString workDir, QString shotsDir);
    ~TillDriver();

    void start(const QProcessEnvironment& environment);
    void stop();
    // Asks the program to end (SIGTERM) and waits up to ms for it: its exit code, or none when it is still running
    // (it is then killed) or crashed.
    std::optional<int> endWhenAsked(int ms);
    // Waits up to ms for the program to end by itself: its exit code, or none when it still runs or crashed.
    std::optional<int> waitForEnd(int ms);
    // SIGKILL, as a crash: the program writes nothing more.
    void kill();
    bool running() const { return m_process.state() != QProcess::NotRunning; }

    nlohmann::json widgets(const QString& role = QStringLiteral("pos")) const;
    nlohmann::json windows(const QString& role = QStringLiteral("pos")) const;
    std::optional<nlohmann::json> find(const Find& what, const QString& role = QStringLiteral("pos")) const;
    std::vector<nlohmann::json> findAll(const Find& what, const QString& role = QStringLiteral("pos")) const;
    nlohmann::json waitFor(const Find& what, int ms = 20000, const QString& role = QStringLiteral("pos"));
    void waitGone(const Find& what, int ms = 20000);
    void waitUntil(const std::function<bool()>& condition, int ms, const QString& what);
    QString textOf(const Find& what, int ms = 20000);

    // Waits until the widget would take a click at the centre of its visible part (the probe's "clickable": shown,
    // enabled, not covered by another screen, dialog, popup or fade, on the route that gets input).
    nlohmann::json waitClickable(const Find& what, int ms = 20000);
    // Clicks the widget once it is clickable.
    void click(const Find& what, int ms = 20000);
    // Clicks the first clickable item of the item view (or tab of the tab bar) whose text contains itemText.
    void clickItem(const Find& view, const QString& itemText, int ms = 20000);
    // Chooses the entry of the drop-down whose text contains entry: waits until the drop-down offers it (a list the
    // program reads in the background may come late) and takes a click, opens it, clicks the entry, and waits until
    // the drop-down shows it chosen. A drop-down that never offers it fails with what it offers.
    void choose(const Find& dropDown, const QString& entry, int ms = 20000);
    void clickRect(const nlohmann::json& rect);
    // Turns the wheel over the area until the widget is on screen.
    void scrollTo(const Find& what, const Find& area);
    void type(const QString& text);
    void key(const QString& keys);
    // A keyboard-wedge scanner: the code as one fast burst of keys, then Enter.
    void scan(const QString& code);

    // Captures the screens as "<NN>-<name>.png" (the customer's screen as "<NN>-<name>-customer.png").
    void shot(const QString& name);
    [[noreturn]] void fail(const QString& what);
    QString logText() const;
    const QString& shotsDir() const { return m_shotsDir; }

private:
    const VirtualDisplay& m_display;
    QString m_workDir;
    QString m_shotsDir;
    QProcess m_process;
    int m_shots = 0;
};

QString describe(const Find& what);

}  // namespace corvel::test
