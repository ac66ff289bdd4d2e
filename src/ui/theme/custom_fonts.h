#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

namespace corvel {

// Font families that the user dropped into the "fonts" folder of the application-support folder. A family is
// named by its files ("Sample-Bold.ttf" and "Sample-Regular.ttf" form "Sample") and known to the text engine as
// "User Sample". Each family of each folder is loaded at most once per run; a failed load is not retried.
class CustomFonts {
public:
    struct Family {
        QString name;
        QStringList paths;
    };

    static QString directory(const QString& supportDir);
    // The families of the ".ttf" and ".otf" files directly in folder, in the order the files are listed.
    static std::vector<Family> list(const QString& folder);
    // The family a file belongs to: its base name, cut before the first "-" unless that is the first character.
    static QString familyOfFile(const QString& fileName);
    static QString uiFamily(const QString& family) { return QStringLiteral("User ") + family; }

    // Loads the family once (files read off the interface thread) and tells whether it is available.
    static QCoro::Task<bool> ensure(QString folder, QString family);
    // Starts ensure without waiting.
    static void startLoading(const QString& folder, const QString& family);
};

}  // namespace corvel
