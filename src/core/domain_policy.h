#pragma once

#include <QString>
#include <QUrl>

#include "core/server_url_check.h"

namespace corvel {

// The one kind of server the workstation talks to: HTTPS on port 443 at the allowed domain or one of its
// subdomains. Every policy uses the same allowed domain: the CORVEL_ALLOWED_DOMAIN installation setting when set,
// else the build's.
class DomainPolicy {
public:
    DomainPolicy();

    // The allowed domain, lower-cased, read once per run.
    static const QString& installedDomain();
    // How the allowed domain is chosen: the installation setting when not blank, else the build's value.
    static QString chooseDomain(const QString& installationSetting, const QString& buildValue);

    const QString& allowedDomain() const { return m_domain; }

    // Checks and normalises an address typed by the user.
    ServerUrlCheck check(const QString& text) const;
    bool isAllowedHost(const QString& host) const;
    bool isAllowedUri(const QUrl& address) const;
    bool isAllowedUri(const QString& address) const;

private:
    QString m_domain;
};

}  // namespace corvel
