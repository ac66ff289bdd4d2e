#pragma once

#include <QList>
#include <QSslCertificate>

namespace corvel {

// The certificate authorities the system trusts, for a connection that must trust one more beside them (the
// connection then no longer finds the system's on its own).
class SystemCaBundle {
public:
    static QList<QSslCertificate> certificates();
};

}  // namespace corvel
