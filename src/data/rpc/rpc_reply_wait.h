#pragma once

#include <QByteArray>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <chrono>

namespace corvel {

// Waits for one reply under the call's time-out and the connection time-out, whichever ends first. The outcome
// is settled once and announced through the event loop, never from inside the reply's own signals, so the
// waiting coroutine never resumes re-entrantly (for example from inside an abort during close).
//
// The answer is taken as it arrives and may not grow past answerLimit bytes: a longer one (announced or
// received) settles the wait as tooLarge and the reply is aborted there, before the rest is read.
class RpcReplyWait : public QObject {
    Q_OBJECT
public:
    enum class Outcome { pending, finished, timedOut, connectTimedOut, closed, tooLarge };

    RpcReplyWait(QNetworkReply* reply, std::chrono::milliseconds timeout, std::chrono::milliseconds connectTimeout,
                 qint64 answerLimit);

    Outcome outcome() const { return m_outcome; }
    // The reply while it still exists (the client's close destroys it).
    QNetworkReply* reply() const { return m_reply.data(); }
    // The answer read so far, and what remains in the reply; empty unless the outcome is finished.
    QByteArray takeAnswer();

Q_SIGNALS:
    void settled();

private:
    void settle(Outcome outcome);
    void take();
    void refuseAnnouncedLength();

    QPointer<QNetworkReply> m_reply;
    QTimer m_timeout;
    QTimer m_connectTimeout;
    qint64 m_answerLimit;
    QByteArray m_answer;
    Outcome m_outcome = Outcome::pending;
};

}  // namespace corvel
