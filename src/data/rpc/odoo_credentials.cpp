/*
 * Builds one connection's credentials by moving each by-value argument into its field, and joins
 * address, database and login into one line of text.
 */
#include "data/rpc/odoo_credentials.h"

#include <utility>

namespace corvel {

OdooCredentials::OdooCredentials(QUrl url, QString db, QString login, QString secret)
    : m_url(std::move(url)), m_db(std::move(db)), m_login(std::move(login)), m_secret(std::move(secret)) {}

QString OdooCredentials::toString() const {
    return QStringLiteral("OdooCredentials(") + m_url.toString() + QStringLiteral(", db=") + m_db +
           QStringLiteral(", login=") + m_login + QStringLiteral(")");
}

}  // namespace corvel
