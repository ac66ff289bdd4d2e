#pragma once

#include <QString>

namespace corvel {

// Where the application keeps its own files and where it offers to save documents.
class PlatformPaths {
public:
    // Folders given outright, for tests and tools.
    PlatformPaths(QString applicationSupportDir, QString documentsDir);

    // The user's folders: the CORVEL_SUPPORT_DIR installation setting when set, else the system's per-user
    // application-data folder; the system's Documents folder. Read when called: start-up calls it once.
    static PlatformPaths system();

    const QString& applicationSupportDir() const { return m_applicationSupportDir; }
    const QString& documentsDir() const { return m_documentsDir; }
    // The log folder: "logs" under the application-support folder.
    QString logsDir() const;

private:
    QString m_applicationSupportDir;
    QString m_documentsDir;
};

}  // namespace corvel
