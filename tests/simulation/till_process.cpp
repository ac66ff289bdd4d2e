/*
 * Runs a till as a child process and talks to it in lines of JSON: operations go to its standard
 * input, events come back on its standard output. start() and perform() get their answer from
 * read(), which turns the next event line, the end of the process or an expired deadline into one
 * Event. Output and error text collect in buffers owned by the object, while the QProcess is
 * replaced at each start. kill() leaves the folders alone, so the next start() works on the files
 * the last process wrote.
 */
#include "till_process.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <csignal>

#include <sys/prctl.h>

namespace corvel::sim {

TillProcess::TillProcess(QString executable, QString root, QString name, int64_t employee, QString pin,
                         double timeoutScale)
    : m_executable(std::move(executable)),
      m_root(std::move(root)),
      m_name(std::move(name)),
      m_employee(employee),
      m_pin(std::move(pin)),
      m_timeoutScale(timeoutScale) {
    QDir().mkpath(supportPath());
    QDir().mkpath(documentsPath());
}

TillProcess::~TillProcess() {
    kill();
}

TillProcess::Event TillProcess::start(uint64_t answer) {
    // The old process has to be gone before a new one gets the same folders. Clearing the buffer
    // keeps a leftover line from being taken for the new process's first report.
    kill();
    ++m_starts;
    m_buffer.clear();
    m_process = std::make_unique<QProcess>();
    // CORVEL_SIM_TILL_STDERR=1 shows what the tills print, for a look at a replayed day.
    m_process->setProcessChannelMode(qEnvironmentVariableIsSet("CORVEL_SIM_TILL_STDERR")
                                         ? QProcess::ForwardedErrorChannel
                                         : QProcess::SeparateChannels);
    // A simulation that ends, however it ends, takes its tills with it.
    m_process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    QStringList arguments = {QStringLiteral("--child"), QStringLiteral("--support"), supportPath(),
                             QStringLiteral("--documents"), documentsPath(), QStringLiteral("--name"), m_name,
                             QStringLiteral("--timeout-scale"), QString::number(m_timeoutScale),
                             QStringLiteral("--employee"), QString::number(m_employee), QStringLiteral("--pin"),
                             m_pin, QStringLiteral("--answer"), QString::number(answer)};
    if (!m_machine.isEmpty()) {
        arguments << QStringLiteral("--machine") << m_machine;
    }
    m_process->start(m_executable, arguments);
    if (!m_process->waitForStarted(20000)) {
        Event failed;
        failed.kind = "died";
        failed.crash = "not started: " + m_process->errorString().toStdString();
        return failed;
    }
    return read(120000);
}

bool TillProcess::running() const {
    return m_process && m_process->state() != QProcess::NotRunning;
}

qint64 TillProcess::pid() const {
    return m_process ? m_process->processId() : 0;
}

TillProcess::Event TillProcess::perform(const Json& op, int timeoutMs) {
    if (!running()) {
        Event gone;
        gone.kind = "died";
        return gone;
    }
    // dump() without an indent writes no line breaks and escapes those inside strings, so an
    // operation is one line and the newline marks its end.
    const std::string line = op.dump() + "\n";
    m_process->write(line.data(), static_cast<qint64>(line.size()));
    m_process->waitForBytesWritten(5000);
    return read(timeoutMs);
}

// Buffered lines are served before the process state and the deadline are looked at, so a report
// that came in just before either is still returned.
TillProcess::Event TillProcess::read(int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        const qsizetype newline = m_buffer.indexOf('\n');
        if (newline >= 0) {
            const QByteArray line = m_buffer.left(newline);
            m_buffer.remove(0, newline + 1);
            // With exceptions off, a line that is not JSON gives a discarded value, fails
            // is_object() and is skipped.
            const Json event = Json::parse(line.constData(), line.constData() + line.size(), nullptr, false);
            if (event.is_object() && event.contains("ev")) {
                Event out;
                out.kind = event["ev"].get<std::string>();
                out.report = event.value("report", Json::object());
                return out;
            }
            continue;
        }
        if (!running()) {
            // What the till wrote between the last wait and its exit is still in the pipe; died is
            // reported once no complete line is left.
            m_buffer += m_process ? m_process->readAllStandardOutput() : QByteArray();
            if (m_buffer.contains('\n')) {
                continue;
            }
            Event gone;
            gone.kind = "died";
            if (m_process) {
                m_errors += m_process->readAllStandardError();
                // The exit code is compared as a signal number: after a CrashExit, 9 is SIGKILL
                // and leaves crashed false, while 11, a segmentation fault, sets it.
                const bool killed = m_process->exitStatus() == QProcess::CrashExit && m_process->exitCode() == SIGKILL;
                gone.crashed = !killed && !m_killing && m_process->exitStatus() == QProcess::CrashExit;
                gone.ended = !m_killing && m_process->exitStatus() == QProcess::NormalExit;
                gone.crash = "exit status " + std::to_string(m_process->exitCode()) +
                             (m_process->exitStatus() == QProcess::CrashExit ? " (signal)" : "") + ": " +
                             m_errors.right(1500).toStdString();
            }
            return gone;
        }
        if (deadline.hasExpired()) {
            Event late;
            late.kind = "timeout";
            return late;
        }
        m_process->waitForReadyRead(50);
        m_buffer += m_process->readAllStandardOutput();
        m_errors += m_process->readAllStandardError();
        // Keeps only the tail: past 200000 bytes the text is cut to its last 100000, well over the
        // 1500 that crash quotes.
        if (m_errors.size() > 200000) {
            m_errors = m_errors.right(100000);
        }
    }
}

void TillProcess::kill() {
    if (m_process) {
        if (m_process->state() != QProcess::NotRunning) {
            m_killing = true;
            m_process->kill();
            m_process->waitForFinished(10000);
            m_killing = false;
        }
        // Has to come before reset(), which destroys the process together with error text not yet
        // read.
        m_errors += m_process->readAllStandardError();
        m_process.reset();
    }
}

QString TillProcess::logText() const {
    QString all;
    const QDir logs(supportPath() + QStringLiteral("/logs"));
    // Sorted by name, so the text comes out in the same order each time; a missing folder gives an
    // empty text.
    for (const QString& name : logs.entryList(QDir::Files, QDir::Name)) {
        QFile file(logs.filePath(name));
        if (file.open(QIODevice::ReadOnly)) {
            all += QString::fromUtf8(file.readAll());
        }
    }
    return all;
}

}  // namespace corvel::sim
