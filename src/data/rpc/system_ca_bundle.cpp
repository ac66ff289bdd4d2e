#include "data/rpc/system_ca_bundle.h"

#include <QFile>
#include <QSslConfiguration>
#include <array>

namespace corvel {

QList<QSslCertificate> SystemCaBundle::certificates() {
#if defined(Q_OS_LINUX)
    // The system's certificate tools write every authority it trusts into one bundle, beside a file for each in
    // the same folder. Qt reads that folder whole, bundle and files, so each authority is decoded twice, and with
    // the library's key decoders that is a tenth of a second of a start. The bundle alone holds them all once.
    static constexpr std::array kBundles = {
        "/etc/ssl/certs/ca-certificates.crt",  // Debian, Ubuntu, Arch
        "/etc/pki/tls/certs/ca-bundle.crt",    // Fedora, Red Hat
        "/etc/ssl/ca-bundle.pem",              // openSUSE
        "/etc/ssl/cert.pem",                   // Alpine
    };
    for (const char* path : kBundles) {
        QFile bundle(QString::fromLatin1(path));
        if (!bundle.open(QIODevice::ReadOnly)) {
            continue;
        }
        QList<QSslCertificate> found = QSslCertificate::fromData(bundle.readAll(), QSsl::Pem);
        if (!found.isEmpty()) {
            return found;
        }
    }
#endif
    return QSslConfiguration::systemCaCertificates();
}

}  // namespace corvel
