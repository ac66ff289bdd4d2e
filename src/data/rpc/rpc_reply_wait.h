#pragma once

#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <chrono>

namespace corvel {

// Waits for one reply under the call's time-out and the connection time-out, whichever ends first. The outcome
// is settled once and announced through the event loop, never from inside the reply's own signals, so the
// waiting coroutine never resumes re-entrantly (for example from inside an abort during close).
class RpcReplyWait : public QObject {
    Q_OBJECT
public:
    enum class Outcome { pending, finished, timedOut, connectTimedOut, closed };

    RpcReplyWait(QNetworkReply* reply, std::chrono::milliseconds timeout, std::chrono::milliseconds connectTimeout);

    Outcome outcome() const { return m_outcome; }
    // The reply while it still exists (the client's close destroys it).
    QNetworkReply* reply() const { return m_reply.data(); }

Q_SIGNALS:
    void settled();

private:
    void settle(Outcome outcome);

    QPointer<QNetworkReply> m_reply;
    QTimer m_timeout;
    QTimer m_connectTimeout;
    Outcome m_outcome = Outcome::pending;
};

}  // namespace corvel
