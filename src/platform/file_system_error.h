#pragma once

#include <QString>
#include <stdexcept>
#include <string>

namespace corvel {

// A file or folder operation that failed; path may be empty when no single file is at fault.
class FileSystemError : public std::runtime_error {
public:
    FileSystemError(const QString& message, QString path)
        : std::runtime_error(path.isEmpty() ? message.toStdString()
                                            : (message + QStringLiteral(": ") + path).toStdString()),
          m_path(std::move(path)) {}

    const QString& path() const { return m_path; }

private:
    QString m_path;
};

}  // namespace corvel
