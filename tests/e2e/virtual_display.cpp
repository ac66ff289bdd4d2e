#include "virtual_display.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>
#include <stdexcept>

namespace corvel::test {

VirtualDisplay::VirtualDisplay() {
    for (int n = 40; n < 140 && m_number == 0; ++n) {
        if (!QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)) &&
            !QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n))) {
            m_number = n;
        }
    }
    if (m_number == 0) {
        m_error = QStringLiteral("no free X display number");
        return;
    }
    m_server.setProcessChannelMode(QProcess::MergedChannels);
    m_server.start(QStringLiteral("Xvfb"),
                   {display(), QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1600x1000x24"),
                    QStringLiteral("-screen"), QStringLiteral("1"), QStringLiteral("1024x768x24"),
                    QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-noreset")});
    if (!m_server.waitForStarted(10000)) {
        m_error = QStringLiteral("Xvfb did not start: ") + m_server.errorString();
        return;
    }
    const QDeadlineTimer deadline(15000);
    while (!QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(m_number))) {
        if (deadline.hasExpired() || m_server.state() != QProcess::Running) {
            m_error = QStringLiteral("Xvfb is not listening: ") + QString::fromLocal8Bit(m_server.readAll());
            return;
        }
        QThread::msleep(50);
    }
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

void VirtualDisplay::type(const QString& text, int delayMs) const {
    run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QString::number(delayMs), text});
}

void VirtualDisplay::key(const QString& keys) const {
    run(QStringLiteral("xdotool"), {QStringLiteral("key"), keys});
}

bool VirtualDisplay::capture(const QString& path, int screen) const {
    QProcess process;
    process.start(QStringLiteral("import"), {QStringLiteral("-display"), display() + QStringLiteral(".%1").arg(screen),
                                             QStringLiteral("-window"), QStringLiteral("root"), path});
    return process.waitForFinished(30000) && process.exitCode() == 0;
}

}  // namespace corvel::test
