#include <gtest/gtest.h>

#include <QSet>
#include <QSslConfiguration>

#include "data/rpc/system_ca_bundle.h"

namespace corvel {
namespace {

QSet<QByteArray> digests(const QList<QSslCertificate>& certificates) {
    QSet<QByteArray> all;
    for (const QSslCertificate& certificate : certificates) {
        all.insert(certificate.digest(QCryptographicHash::Sha256));
    }
    return all;
}

// The one bundle read in place of Qt's folder walk must trust the very authorities the walk finds, no fewer.
TEST(SystemCaBundle, TrustsWhatQtFindsInTheSystemFolders) {
    const QList<QSslCertificate> bundle = SystemCaBundle::certificates();
    ASSERT_FALSE(bundle.isEmpty());
    EXPECT_EQ(digests(bundle), digests(QSslConfiguration::systemCaCertificates()));
}

}  // namespace
}  // namespace corvel
