#pragma once

#include <QString>
#include <QUrl>

namespace corvel {

// The identity of one connection. Immutable; a new connection builds new credentials.
class OdooCredentials {
public:
    OdooCredentials(QUrl url, QString db, QString login, QString secret);

    const QUrl& url() const { return m_url; }
    const QString& db() const { return m_db; }
    const QString& login() const { return m_login; }
    const QString& secret() const { return m_secret; }

    // Safe for logs: the secret is never part of it.
    QString toString() const;

private:
    QUrl m_url;
    QString m_db;
    QString m_login;
    QString m_secret;
};

}  // namespace corvel
