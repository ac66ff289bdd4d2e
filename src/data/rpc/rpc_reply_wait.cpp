/*
 * Waits for one network reply and gathers its body up to a byte limit. The timers, the reply's
 * signals and the size checks all lead to settle(), where the first outcome stands and later ones
 * change nothing. The body is drained as it arrives, and takeAnswer() hands it over once the
 * outcome is finished.
 */
#include "data/rpc/rpc_reply_wait.h"

#include <QNetworkRequest>
#include <algorithm>
#include <utility>

namespace corvel {

RpcReplyWait::RpcReplyWait(QNetworkReply* reply, std::chrono::milliseconds timeout,
                           std::chrono::milliseconds connectTimeout, qint64 answerLimit)
    : m_reply(reply), m_answerLimit(answerLimit) {
    m_timeout.setSingleShot(true);
    m_timeout.setInterval(timeout);
    m_connectTimeout.setSingleShot(true);
    m_connectTimeout.setInterval(connectTimeout);
    connect(&m_timeout, &QTimer::timeout, this, [this] { settle(Outcome::timedOut); });
    connect(&m_connectTimeout, &QTimer::timeout, this, [this] { settle(Outcome::connectTimedOut); });
    // A reply that reuses an open connection never starts connecting, so only a new connection is timed.
    connect(reply, &QNetworkReply::socketStartedConnecting, &m_connectTimeout, qOverload<>(&QTimer::start));
    connect(reply, &QNetworkReply::encrypted, &m_connectTimeout, &QTimer::stop);
    connect(reply, &QNetworkReply::requestSent, &m_connectTimeout, &QTimer::stop);
    connect(reply, &QNetworkReply::metaDataChanged, this, &RpcReplyWait::refuseAnnouncedLength);
    connect(reply, &QNetworkReply::readyRead, this, &RpcReplyWait::take);
    connect(reply, &QNetworkReply::finished, this, [this] {
        // The last bytes are taken first: if they pass the limit, tooLarge is already settled and
        // the next line has no effect.
        take();
        settle(Outcome::finished);
    });
    connect(reply, &QObject::destroyed, this, [this] { settle(Outcome::closed); });
    m_timeout.start();
}

QByteArray RpcReplyWait::takeAnswer() {
    if (m_outcome != Outcome::finished)
        return {};
    take();
    return std::exchange(m_answer, QByteArray());
}

void RpcReplyWait::take() {
    if (!m_reply || (m_outcome != Outcome::pending && m_outcome != Outcome::finished))
        return;
    // Never more than one byte past the limit is taken: that byte is enough to know.
    const qint64 room = std::min(m_answerLimit + 1 - m_answer.size(), m_reply->bytesAvailable());
    // With a limit of 10 and 8 bytes held, at most 3 are read; the eleventh refuses the answer.
    if (room > 0)
        m_answer += m_reply->read(room);
    if (m_answer.size() > m_answerLimit) {
        m_answer = QByteArray();
        // Settled before abort(), which makes the reply emit finished and would otherwise record
        // that outcome instead.
        settle(Outcome::tooLarge);
        m_reply->abort();
    }
}

void RpcReplyWait::refuseAnnouncedLength() {
    if (!m_reply || m_outcome != Outcome::pending)
        return;
    bool known = false;
    const qint64 length = m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    // An answer without a stated length passes here, and take() holds it to the limit.
    if (known && length > m_answerLimit) {
        settle(Outcome::tooLarge);
        m_reply->abort();
    }
}

void RpcReplyWait::settle(Outcome outcome) {
    if (m_outcome != Outcome::pending)
        return;
    m_outcome = outcome;
    m_timeout.stop();
    m_connectTimeout.stop();
    // Queued, so the waiter resumes from the event loop and not inside the reply's own signal,
    // where it might delete the reply.
    QMetaObject::invokeMethod(this, &RpcReplyWait::settled, Qt::QueuedConnection);
}

}  // namespace corvel
