#include "data/store/workstation_identity.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "core/uuid.h"
#include "platform/private_file.h"

namespace corvel {

namespace {

QString pathIn(const QString& supportDir) {
    return QDir(supportDir).filePath(QString::fromLatin1(WorkstationIdentity::kFileName));
}

}  // namespace

bool WorkstationIdentity::isIdentity(const QString& text) {
    static const QRegularExpression uuid(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
    return uuid.match(text).hasMatch();
}

std::optional<QString> WorkstationIdentity::read(const QString& supportDir) {
    QFile file(pathIn(supportDir));
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QString text = QString::fromLatin1(file.read(64)).trimmed();
    return isIdentity(text) ? std::optional<QString>(text) : std::nullopt;
}

std::optional<QString> WorkstationIdentity::readBeside(const QString& databasePath) {
    return read(QFileInfo(databasePath).path());
}

WorkstationIdentity::Made WorkstationIdentity::ensure(const QString& supportDir) {
    Made made;
    if (const std::optional<QString> kept = read(supportDir)) {
        made.id = *kept;
        return made;
    }
    const QString path = pathIn(supportDir);
    if (QFile::exists(path)) {
        // Kept for support; the workstation gets a new identity, so nothing it held vouches for another's numbers.
        made.setAside = path + QStringLiteral(".unreadable");
        QFile::remove(made.setAside);
        if (!QFile::rename(path, made.setAside)) {
            QFile::remove(path);
            made.setAside.clear();
        }
    }
    const QString id = newUuid();
    // Two starts at once make one identity: the second reads the first's.
    if (!PrivateFile::createExclusive(path, id.toLatin1() + '\n')) {
        if (const std::optional<QString> other = read(supportDir)) {
            made.id = *other;
            return made;
        }
        PrivateFile::writeAtomically(path, id.toLatin1() + '\n');
    }
    made.id = id;
    made.created = true;
    return made;
}

}  // namespace corvel
