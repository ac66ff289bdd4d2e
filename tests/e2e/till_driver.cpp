#include "till_driver.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>
#include <stdexcept>

namespace corvel::test {

namespace {

using nlohmann::json;

QString str(const json& value) {
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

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
    if (what.window >= 0 && widget.value("window", -1) != what.window) {
        return false;
    }
    const json& visible = widget["visible_rect"];
    return visible.is_array() && visible.size() == 4 && visible[2].get<int>() > 0 && visible[3].get<int>() > 0;
}

}  // namespace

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
    QFile::setPermissions(m_workDir + QStringLiteral("/probe"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TillDriver::~TillDriver() {
    stop();
}

void TillDriver::start(const QProcessEnvironment& environment) {
    QProcessEnvironment env = environment;
    env.insert(QStringLiteral("DISPLAY"), m_display.display());
    env.insert(QStringLiteral("CORVEL_AUTOMATION_DIR"), m_workDir + QStringLiteral("/probe"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    m_process.setProcessEnvironment(env);
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.setStandardOutputFile(m_workDir + QStringLiteral("/corvel_pos.out"));
    m_process.start(QStringLiteral(CORVEL_POS_EXECUTABLE), {});
    if (!m_process.waitForStarted(10000)) {
        throw std::runtime_error("corvel_pos did not start");
    }
}

void TillDriver::stop() {
    if (m_process.state() == QProcess::NotRunning) {
        return;
    }
    m_process.terminate();
    if (!m_process.waitForFinished(15000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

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
            found = widget;
        }
    }
    return found;
}

json TillDriver::waitFor(const Find& what, int ms, const QString& role) {
    std::optional<json> found;
    waitUntil([&] { return (found = find(what, role)).has_value(); }, ms,
              QStringLiteral("a widget with ") + describe(what) + QStringLiteral(" in ") + role);
    return *found;
}

void TillDriver::waitGone(const Find& what, int ms) {
    waitUntil([&] { return !find(what).has_value(); }, ms, QStringLiteral("no widget with ") + describe(what));
}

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

void TillDriver::clickRect(const json& rect) {
    m_display.click(rect[0].get<int>() + rect[2].get<int>() / 2, rect[1].get<int>() + rect[3].get<int>() / 2);
}

void TillDriver::click(const Find& what, int ms) {
    const json widget = waitFor(what, ms);
    if (!widget.value("enabled", true)) {
        waitUntil(
            [&] {
                const std::optional<json> now = find(what);
                return now && now->value("enabled", false);
            },
            ms, describe(what) + QStringLiteral(" enabled"));
    }
    clickRect(waitFor(what, ms)["visible_rect"]);
}

void TillDriver::clickItem(const Find& view, const QString& itemText, int ms) {
    json item;
    waitUntil(
        [&] {
            const std::optional<json> found = find(view);
            if (!found) {
                return false;
            }
            for (const json& candidate : found->value("items", json::array())) {
                if (str(candidate["text"]).contains(itemText)) {
                    item = candidate;
                    return true;
                }
            }
            return false;
        },
        ms, QStringLiteral("an item \"") + itemText + QStringLiteral("\" in ") + describe(view));
    clickRect(item["rect"]);
}

void TillDriver::type(const QString& text) {
    m_display.type(text, 30);
}

void TillDriver::key(const QString& keys) {
    m_display.key(keys);
}

void TillDriver::scan(const QString& code) {
    m_display.type(code, 5);
    m_display.key(QStringLiteral("Return"));
}

void TillDriver::shot(const QString& name) {
    ++m_shots;
    const QString base = m_shotsDir + QStringLiteral("/%1-").arg(m_shots, 2, 10, QLatin1Char('0')) + name;
    m_display.capture(base + QStringLiteral(".png"), 0);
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
        report += QStringLiteral("  %1 name=%2 text=\"%3\" accessible=\"%4\"%5\n")
                      .arg(str(widget["class"]), name, text.left(80), accessible,
                           widget.value("enabled", true) ? QString() : QStringLiteral(" (disabled)"));
    }
    shot(QStringLiteral("failure"));
    report += QStringLiteral("Log tail:\n") + logText().right(3000);
    throw std::runtime_error(report.toStdString());
}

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
