/*
 * Runs an Xvfb server as a child process and acts on it through short-lived programs, xdotool for
 * input and import for pictures. A failed start does not throw: it leaves its reason in m_error,
 * so started() has to be checked before the display is used. The number the server reports becomes
 * the DISPLAY of each input command. run() blocks until its command ends and throws if it fails,
 * while capture() just returns false.
 */
#include "virtual_display.h"

#include <QDeadlineTimer>
#include <cstdlib>
#include <stdexcept>

namespace corvel::test {

VirtualDisplay::VirtualDisplay() {
    // Servers starting side by side compile the same keyboard map into the same file, and one may read another's
    // half-written copy and stop ("Failed to activate virtual core keyboard"): a server that ends before it is
    // listening is started again.
    constexpr int kStarts = 3;
    // The body is empty because the condition does the work. True from startServer() means "do not
    // try again", not success; m_error tells which.
    for (int start = 0; start < kStarts && !startServer(); ++start) {
    }
}

bool VirtualDisplay::startServer() {
    // Without this, the error of a first try would make started() false after a second one that
    // worked.
    m_error.clear();
    // Xvfb picks a free display number itself and writes it on its output: two runs starting at once (several test
    // suites on one machine) cannot take the same one.
    m_server.setProcessChannelMode(QProcess::SeparateChannels);
    // "-displayfd 1" writes the number to standard output, so the error output must stay apart
    // from it. "-noreset" keeps the server from resetting when its last client leaves, as each
    // xdotool call does.
    m_server.start(
        QStringLiteral("Xvfb"),
        {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
         QStringLiteral("1600x1000x24"), QStringLiteral("-screen"), QStringLiteral("1"), QStringLiteral("1024x768x24"),
         QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-noreset")});
    if (!m_server.waitForStarted(10000)) {
        m_error = QStringLiteral("Xvfb did not start: ") + m_server.errorString();
        // True, since another try would hardly find a program that could not be started.
        return true;
    }
    QByteArray output;
    const QDeadlineTimer deadline(15000);
    // The number may come in pieces; the newline marks it complete.
    while (!output.contains('\n')) {
        if (deadline.hasExpired() || m_server.state() != QProcess::Running) {
            m_error =
                QStringLiteral("Xvfb is not listening: ") + QString::fromLocal8Bit(m_server.readAllStandardError());
            // A server that runs but stays silent is killed and not tried again; one that ended by
            // itself returns false for a new start.
            if (m_server.state() != QProcess::NotRunning) {
                m_server.kill();
                m_server.waitForFinished(5000);
                return true;
            }
            return false;
        }
        m_server.waitForReadyRead(100);
        output += m_server.readAllStandardOutput();
    }
    bool ok = false;
    // "99\n" gives 99. A text that is no number gives 0, and m_error is then set.
    m_number = output.trimmed().toInt(&ok);
    if (!ok) {
        m_error = QStringLiteral("Xvfb gave no display number: ") + QString::fromLocal8Bit(output);
    }
    return true;
}

VirtualDisplay::~VirtualDisplay() {
    if (m_server.state() != QProcess::NotRunning) {
        m_server.terminate();
        if (!m_server.waitForFinished(5000)) {
            m_server.kill();
            m_server.waitForFinished(5000);
        }
    }
}

// Returns true or throws, with the command and its output in the message. waitForFinished() is
// false for a program that cannot be started as well as for one still running after 30 seconds.
bool VirtualDisplay::run(const QString& program, const QStringList& arguments) const {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display());
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        throw std::runtime_error((program + QLatin1Char(' ') + arguments.join(QLatin1Char(' ')) +
                                  QStringLiteral(" failed: ") + QString::fromLocal8Bit(process.readAll()))
                                     .toStdString());
    }
    return true;
}

void VirtualDisplay::click(int x, int y) const {
    run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(x),
                                    QString::number(y), QStringLiteral("click"), QStringLiteral("1")});
}

// X has the wheel as buttons: 5 is down, 4 is up. Steps of -3 press button 4 three times.
void VirtualDisplay::wheel(int x, int y, int steps) const {
    run(QStringLiteral("xdotool"),
        {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(x), QString::number(y),
         QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(std::abs(steps)),
         QStringLiteral("--delay"), QStringLiteral("30"), steps > 0 ? QStringLiteral("5") : QStringLiteral("4")});
}

void VirtualDisplay::drag(int x, int y, int dy) const {
    QStringList arguments{QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(x),
                          QString::number(y), QStringLiteral("mousedown"), QStringLiteral("1")};
    constexpr int kSteps = 8;
    for (int step = 1; step <= kSteps; ++step) {
        // Multiplying before dividing makes the last step land exactly on y + dy: dy = 10 gives
        // offsets 1, 2, 3, 5, 6, 7, 8, 10.
        arguments << QStringLiteral("sleep") << QStringLiteral("0.03") << QStringLiteral("mousemove")
                  << QString::number(x) << QString::number(y + dy * step / kSteps);
    }
    arguments << QStringLiteral("mouseup") << QStringLiteral("1");
    run(QStringLiteral("xdotool"), arguments);
}

// No shell is involved, so spaces and quotes in the text arrive as they are.
void VirtualDisplay::type(const QString& text, int delayMs) const {
    run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QString::number(delayMs), text});
}

void VirtualDisplay::key(const QString& keys) const {
    run(QStringLiteral("xdotool"), {QStringLiteral("key"), keys});
}

void VirtualDisplay::resizeWindow(const QString& title, int width, int height) const {
    run(QStringLiteral("xdotool"),
        {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
         QStringLiteral("--screen"), QStringLiteral("0"), QStringLiteral("--name"),
         QLatin1Char('^') + title + QLatin1Char('$'), QStringLiteral("windowsize"), QStringLiteral("--sync"),
         QStringLiteral("%@"), QString::number(width), QString::number(height)});
}

// The ".1" after the display number picks the X screen. It does not throw, as TillDriver::fail()
// calls it while building a report that would otherwise be lost.
bool VirtualDisplay::capture(const QString& path, int screen) const {
    QProcess process;
    process.start(QStringLiteral("import"), {QStringLiteral("-display"), display() + QStringLiteral(".%1").arg(screen),
                                             QStringLiteral("-window"), QStringLiteral("root"), path});
    return process.waitForFinished(30000) && process.exitCode() == 0;
}

}  // namespace corvel::test
