/*
 * Loads font families that lie as loose files in a folder and makes them available under an
 * interface family name. Files are grouped by the family part of their names, read on a pool
 * thread, then registered on the application's thread. A table of futures keyed by folder and
 * family makes concurrent and later requests share one load and its result.
 */
#include "ui/theme/custom_fonts.h"

#include <qcoro/qcorofuture.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QFuture>
#include <QHash>
#include <QtConcurrent>

namespace corvel {

namespace {

using FileBytes = std::vector<QByteArray>;

// The one loading of each folder and family for the run ("folder|family").
QHash<QString, QFuture<bool>>& loadings() {
    // Entries are not removed, so a failed load also stays failed for the run. The table has no
    // lock: callers must stay on one thread.
    static QHash<QString, QFuture<bool>> table;
    return table;
}

// Empty when a file is missing or unreadable.
std::optional<FileBytes> readAll(const QStringList& paths) {
    FileBytes bytes;
    for (const QString& path : paths) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            return std::nullopt;
        }
        bytes.push_back(file.readAll());
        // A read error or an empty file rejects the whole family, so it is not registered with
        // some of its styles lacking.
        if (file.error() != QFile::NoError || bytes.back().isEmpty()) {
            return std::nullopt;
        }
    }
    return bytes;
}

bool registerFamily(const QString& family, const std::optional<FileBytes>& bytes) {
    if (!bytes || bytes->empty()) {
        return false;
    }
    QStringList realFamilies;
    for (const QByteArray& data : *bytes) {
        const int id = QFontDatabase::addApplicationFontFromData(data);
        // A rejected file stops the family before its substitution is set; files registered
        // earlier in the loop stay in the database.
        if (id < 0) {
            return false;
        }
        for (const QString& name : QFontDatabase::applicationFontFamilies(id)) {
            if (!realFamilies.contains(name)) {
                realFamilies.append(name);
            }
        }
    }
    if (realFamilies.isEmpty()) {
        return false;
    }
    // The names inside the files can differ from the name taken from the file names, so the
    // interface name is mapped to the real ones.
    QFont::insertSubstitutions(CustomFonts::uiFamily(family), realFamilies);
    return true;
}

QFuture<bool> startLoad(const QString& folder, const QString& family) {
    QStringList paths;
    for (const auto& found : CustomFonts::list(folder)) {
        if (found.name == family) {
            paths = found.paths;
        }
    }
    if (paths.isEmpty()) {
        return QtFuture::makeReadyFuture(false);
    }
    // Used as the continuation's context, so registration runs on the application object's thread;
    // the application must exist by now.
    QObject* context = QCoreApplication::instance();
    return QtConcurrent::run([paths] { return readAll(paths); })
        .then(context, [family](const std::optional<FileBytes>& bytes) { return registerFamily(family, bytes); })
        .onFailed([] { return false; });
}

}  // namespace

QString CustomFonts::directory(const QString& supportDir) {
    return QDir(supportDir).filePath(QStringLiteral("fonts"));
}

QString CustomFonts::familyOfFile(const QString& fileName) {
    QString name = QFileInfo(fileName).completeBaseName();
    const int dash = name.indexOf(QLatin1Char('-'));
    // "Lato-Bold.ttf" gives "Lato". A dash in first place is not a separator, since cutting there
    // would leave an empty name.
    if (dash > 0) {
        name = name.left(dash);
    }
    return name.trimmed();
}

std::vector<CustomFonts::Family> CustomFonts::list(const QString& folder) {
    std::vector<Family> families;
    const QDir dir(folder);
    if (!dir.exists()) {
        return families;
    }
    const QFileInfoList files = dir.entryInfoList(QDir::Files | QDir::Hidden, QDir::NoSort);
    for (const QFileInfo& file : files) {
        const QString suffix = file.suffix().toLower();
        if (suffix != QLatin1String("ttf") && suffix != QLatin1String("otf")) {
            continue;
        }
        const QString family = familyOfFile(file.fileName());
        auto it = std::find_if(families.begin(), families.end(), [&](const Family& f) { return f.name == family; });
        if (it == families.end()) {
            families.push_back({family, {}});
            // push_back may move the vector's storage, so the iterator is taken afresh.
            it = std::prev(families.end());
        }
        it->paths.append(file.filePath());
    }
    return families;
}

// Parameters are taken by value so that the coroutine owns them while suspended, even after the
// caller's strings are gone.
QCoro::Task<bool> CustomFonts::ensure(QString folder, QString family) {
    const QString key = folder + QLatin1Char('|') + family;
    auto& table = loadings();
    auto it = table.find(key);
    if (it == table.end()) {
        // Stored before the first suspension, so a second call during the load finds this future
        // instead of starting another.
        it = table.insert(key, startLoad(folder, family));
    }
    // A copy, because another insertion during the wait could invalidate the iterator.
    const QFuture<bool> loading = it.value();
    co_return co_await loading;
}

void CustomFonts::startLoading(const QString& folder, const QString& family) {
    // Nothing in ensure throws; the task finishes on its own.
    ensure(folder, family);
}

}  // namespace corvel
