/*
 * Settles the application-support and documents folders when the object is built, and derives the
 * log folder from the first.
 */
#include "platform/platform_paths.h"

#include <QDir>
#include <QStandardPaths>

namespace corvel {

PlatformPaths::PlatformPaths(QString applicationSupportDir, QString documentsDir)
    : m_applicationSupportDir(std::move(applicationSupportDir)), m_documentsDir(std::move(documentsDir)) {}

PlatformPaths PlatformPaths::system() {
    // Trimmed, so a variable holding only spaces counts as unset.
    QString support = qEnvironmentVariable("CORVEL_SUPPORT_DIR").trimmed();
    if (support.isEmpty()) {
        support = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    }
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // writableLocation returns an empty string when it cannot determine a folder.
    if (documents.isEmpty()) {
        documents = QDir::homePath();
    }
    return PlatformPaths(QDir::cleanPath(support), QDir::cleanPath(documents));
}

QString PlatformPaths::logsDir() const {
    return QDir(m_applicationSupportDir).filePath(QStringLiteral("logs"));
}

}  // namespace corvel
