#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "core/json.h"

namespace corvel::sim {

// A workstation's process as the simulation runs it: the test executable in its child mode over a support folder
// that outlives it. One operation is sent at a time; its answer is the till's report, or the news that the process
// ended (killed, or crashed).
class TillProcess {
public:
    struct Event {
        std::string kind;  // "ready", "done", "start_failed", "exit"; "died" when the process ended without a word
        Json report = Json::object();
        bool crashed = false;  // ended by a signal other than the simulation's SIGKILL
        bool ended = false;    // ended by itself, with an exit code (no signal, nobody killed it)
        std::string crash;     // what it said on its way out
    };

    // name: "A" or "B"; the folders are made under root.
    TillProcess(QString executable, QString root, QString name, int64_t employee, QString pin, double timeoutScale);
    ~TillProcess();

    // Starts the process and waits for its first report; answer is the seed of the cashier's answer to a start
    // that offers a backup.
    Event start(uint64_t answer);
    bool running() const;
    qint64 pid() const;
    // Sends one operation and waits for its report (or the end of the process).
    Event perform(const Json& op, int timeoutMs);
    // SIGKILL: the in-memory state is gone, the files stay.
    void kill();

    const QString& name() const { return m_name; }
    // The till runs as on a machine of that id (its own machine's when empty), from its next start.
    void setMachine(QString machine) { m_machine = std::move(machine); }
    QString supportPath() const { return m_root + QStringLiteral("/support-") + m_name; }
    QString documentsPath() const { return m_root + QStringLiteral("/documents-") + m_name; }
    QString databasePath() const { return supportPath() + QStringLiteral("/corvel_pos.db"); }
    QString logText() const;
    int starts() const { return m_starts; }

private:
    Event read(int timeoutMs);

    QString m_executable;
    QString m_root;
    QString m_name;
    int64_t m_employee;
    QString m_pin;
    double m_timeoutScale;
    std::unique_ptr<QProcess> m_process;
    QByteArray m_buffer;
    QByteArray m_errors;
    QString m_machine;
    bool m_killing = false;
    int m_starts = 0;
};

}  // namespace corvel::sim
