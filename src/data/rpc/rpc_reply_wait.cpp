#include "data/rpc/rpc_reply_wait.h"

namespace corvel {

RpcReplyWait::RpcReplyWait(QNetworkReply* reply, std::chrono::milliseconds timeout,
                           std::chrono::milliseconds connectTimeout)
    : m_reply(reply) {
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
    connect(reply, &QNetworkReply::finished, this, [this] { settle(Outcome::finished); });
    connect(reply, &QObject::destroyed, this, [this] { settle(Outcome::closed); });
    m_timeout.start();
}

void RpcReplyWait::settle(Outcome outcome) {
    if (m_outcome != Outcome::pending)
        return;
    m_outcome = outcome;
    m_timeout.stop();
    m_connectTimeout.stop();
    QMetaObject::invokeMethod(this, &RpcReplyWait::settled, Qt::QueuedConnection);
}

}  // namespace corvel
