#include "data/rpc/rpc_client_options.h"

#include <QFile>

namespace corvel {

QList<QSslCertificate> RpcClientOptions::loadCaFile(const QString& path, Logger& logger) {
    if (path.isEmpty())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        logger.warning(QStringLiteral("CA file unreadable: ") + path);
        return {};
    }
    const QList<QSslCertificate> certificates = QSslCertificate::fromData(file.readAll(), QSsl::Pem);
    if (certificates.isEmpty())
        logger.warning(QStringLiteral("CA file holds no PEM certificate: ") + path);
    return certificates;
}

}  // namespace corvel
