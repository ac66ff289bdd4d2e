#include "data/store/workstation_identity.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QRegularExpression>
#include <QSysInfo>

#include "core/uuid.h"
#include "platform/private_file.h"

#include <sys/stat.h>

namespace corvel {

namespace {

constexpr qint64 kMaxFileBytes = 4096;
const QByteArray kPlaceTag = QByteArrayLiteral("place ");
const QByteArray kMachineTag = QByteArrayLiteral("machine ");

QString pathIn(const QString& supportDir) {
    return QDir(supportDir).filePath(QString::fromLatin1(WorkstationIdentity::kFileName));
}

// Hashed with this application's own prefix, so the file tells nothing of the machine's id or of the folder (the
// machine's id is not to be published as it stands).
QByteArray hashOf(const QByteArray& kind, const QByteArray& content) {
    return QCryptographicHash::hash(QByteArrayLiteral("corvel-workstation-") + kind + '\n' + content,
                                    QCryptographicHash::Sha256)
        .toHex();
}

QByteArray machineHash(const WorkstationIdentity::Place& place) {
    return hashOf(QByteArrayLiteral("machine"), place.machine.toUtf8());
}

QByteArray placeHash(const WorkstationIdentity::Place& place) {
    return hashOf(QByteArrayLiteral("place"), place.machine.toUtf8() + '\n' + QFile::encodeName(place.folder) + '\n' +
                                                  QByteArray::number(static_cast<qulonglong>(place.inode)));
}

QByteArray fileText(const QString& id, const WorkstationIdentity::Place& place) {
    return id.toLatin1() + '\n' + kPlaceTag + placeHash(place) + '\n' + kMachineTag + machineHash(place) + '\n';
}

// The file as it reads: an identity, and the place it was made for unless it was written before files named theirs.
struct Kept {
    QString id;
    QByteArray place;
    QByteArray machine;
    bool names() const { return !place.isEmpty(); }
};

enum class Reading { missing, unreadable, read };

Reading readKept(const QString& path, Kept& kept) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return QFile::exists(path) ? Reading::unreadable : Reading::missing;
    }
    QList<QByteArray> lines = file.read(kMaxFileBytes).split('\n');
    while (!lines.isEmpty() && lines.back().trimmed().isEmpty()) {
        lines.removeLast();
    }
    if (lines.isEmpty()) {
        return Reading::unreadable;
    }
    kept.id = QString::fromLatin1(lines.front().trimmed());
    if (!WorkstationIdentity::isIdentity(kept.id)) {
        return Reading::unreadable;
    }
    if (lines.size() == 1) {
        return Reading::read;
    }
    static const QRegularExpression hash(QStringLiteral("^[0-9a-f]{64}$"));
    const auto tagged = [](const QByteArray& line, const QByteArray& tag) {
        const QByteArray value = line.trimmed();
        return value.startsWith(tag) ? value.mid(tag.size()) : QByteArray();
    };
    kept.place = tagged(lines.value(1), kPlaceTag);
    kept.machine = tagged(lines.value(2), kMachineTag);
    // A place that does not read could be anyone's: the file is not vouched for here.
    if (lines.size() != 3 || !hash.match(QString::fromLatin1(kept.place)).hasMatch() ||
        !hash.match(QString::fromLatin1(kept.machine)).hasMatch()) {
        return Reading::unreadable;
    }
    return Reading::read;
}

}  // namespace

bool WorkstationIdentity::isIdentity(const QString& text) {
    static const QRegularExpression uuid(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
    return uuid.match(text).hasMatch();
}

QString WorkstationIdentity::systemMachineId() {
    return QString::fromLatin1(QSysInfo::machineUniqueId()).trimmed();
}

WorkstationIdentity::Place WorkstationIdentity::placeOf(const QString& supportDir, const QString& machineId) {
    Place place;
    place.machine = machineId;
    const QFileInfo folder(supportDir);
    // The same folder reached through a link or a relative path is the same place.
    place.folder = folder.canonicalFilePath().isEmpty() ? folder.absoluteFilePath() : folder.canonicalFilePath();
    struct stat info {};
    if (::stat(QFile::encodeName(place.folder).constData(), &info) == 0) {
        place.inode = static_cast<uint64_t>(info.st_ino);
    }
    return place;
}

std::optional<QString> WorkstationIdentity::read(const QString& supportDir) {
    Kept kept;
    return readKept(pathIn(supportDir), kept) == Reading::read ? std::optional<QString>(kept.id) : std::nullopt;
}

std::optional<QString> WorkstationIdentity::readBeside(const QString& databasePath) {
    return read(QFileInfo(databasePath).path());
}

WorkstationIdentity::Made WorkstationIdentity::ensure(const QString& supportDir) {
    return ensure(supportDir, placeOf(supportDir, systemMachineId()));
}

WorkstationIdentity::Made WorkstationIdentity::ensure(const QString& supportDir, const Place& place) {
    Made made;
    const QString path = pathIn(supportDir);
    Kept kept;
    const Reading reading = readKept(path, kept);
    if (reading == Reading::read && !kept.names()) {
        // Written before files named their place: it is taken for this one's, as the till had it.
        PrivateFile::writeAtomically(path, fileText(kept.id, place));
        made.id = kept.id;
        made.bound = true;
        return made;
    }
    if (reading == Reading::read && kept.place == placeHash(place)) {
        made.id = kept.id;
        return made;
    }
    if (reading == Reading::read) {
        made.origin = kept.machine == machineHash(place) ? Origin::otherFolder : Origin::otherMachine;
        made.previous = kept.id;
    } else if (reading == Reading::unreadable) {
        // Kept for support; the workstation gets a new identity, so nothing it held vouches for another's numbers.
        made.setAside = path + QStringLiteral(".unreadable");
        QFile::remove(made.setAside);
        if (!QFile::rename(path, made.setAside)) {
            QFile::remove(path);
            made.setAside.clear();
        }
    }
    QString id = newUuid();
    if (reading == Reading::read) {
        PrivateFile::writeAtomically(path, fileText(id, place));
        // Two starts of a copy at once: the identity that stands is the one the file keeps.
        Kept written;
        if (readKept(path, written) == Reading::read && written.place == placeHash(place)) {
            id = written.id;
        }
    } else if (!PrivateFile::createExclusive(path, fileText(id, place))) {
        // Two starts at once make one identity: the second reads the first's.
        Kept other;
        if (readKept(path, other) == Reading::read && other.place == placeHash(place)) {
            made.id = other.id;
            return made;
        }
        PrivateFile::writeAtomically(path, fileText(id, place));
    }
    made.id = id;
    made.created = true;
    return made;
}

}  // namespace corvel
