#pragma once

#include <QDir>
#include <QString>
#include <QWidget>

namespace corvel::test {

// Writes a grab of widget's window to $CORVEL_SHOTS/<name>.png when that variable is set, to look at later.
inline void saveShot(const QWidget* widget, const QString& name) {
    const QString folder = qEnvironmentVariable("CORVEL_SHOTS");
    if (folder.isEmpty() || widget == nullptr) {
        return;
    }
    QDir().mkpath(folder);
    widget->window()->grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

}  // namespace corvel::test
