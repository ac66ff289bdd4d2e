#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace corvel::test {

// A CUPS scheduler of the test's own: configuration, spool and output in a folder of its own under the system's
// temporary folder, reachable only through a local socket, with two queues that write to files. "corvel-raw" takes raw
// documents unchanged; "corvel-pdf" takes PDF documents unchanged and is the default. Stopped and removed with the
// object.
class PrivateCups {
public:
    static constexpr const char* rawQueue = "corvel-raw";
    static constexpr const char* pdfQueue = "corvel-pdf";

    PrivateCups();
    ~PrivateCups();
    PrivateCups(const PrivateCups&) = delete;
    PrivateCups& operator=(const PrivateCups&) = delete;

    // Empty when the scheduler could not be started; the reason is in error().
    bool started() const { return m_error.isEmpty(); }
    const QString& error() const { return m_error; }

    // The server to give clients: the path of the scheduler's socket.
    QString server() const;
    QString outputOf(const QString& queue) const;
    // The whole file once the queue wrote it and it stopped growing; empty after the time-out.
    QByteArray waitForOutput(const QString& queue, int timeoutMs = 10'000) const;
    // The same, then the file removed: the queue's next job is waited for as a file of its own, never read as the
    // job before it that the queue has not yet written over.
    QByteArray takeOutput(const QString& queue, int timeoutMs = 10'000) const;

    // Runs one of the CUPS administration commands against this scheduler; false on failure.
    bool admin(const QString& program, const QStringList& arguments) const;
    bool addQueue(const QString& queue);
    bool setEnabled(const QString& queue, bool enabled) {
        return admin(enabled ? "cupsenable" : "cupsdisable", {queue});
    }

private:
    void start();

    QString m_root;
    QProcess m_cupsd;
    QString m_error;
};

}  // namespace corvel::test
