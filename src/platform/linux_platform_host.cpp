/*
 * Reads the dark-theme wish from an INI file and marks X11 windows with the theme variant for
 * their title bar. The file is read afresh on each call, so a changed setting shows at the next
 * question. What cannot be found out gives no value, and a window that cannot be marked is left as
 * it is.
 */
#include "platform/linux_platform_host.h"

#include <xcb/xcb.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QTextStream>
#include <QWindow>
#include <cstring>

namespace corvel {

LinuxPlatformHost::LinuxPlatformHost(QString settingsFile)
    : m_settingsFile(settingsFile.isEmpty() ? defaultSettingsFile() : std::move(settingsFile)) {}

QString LinuxPlatformHost::defaultSettingsFile() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("gtk-3.0/settings.ini"));
}

std::optional<int> LinuxPlatformHost::appsUseLightTheme() const {
    QFile file(m_settingsFile);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return std::nullopt;
    }
    QTextStream in(&file);
    bool inSettings = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Leaving the section clears the flag again, so the same key under another heading
            // does not count.
            inSettings = line == QLatin1String("[Settings]");
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (!inSettings || equals < 0 ||
            line.left(equals).trimmed() != QLatin1String("gtk-application-prefer-dark-theme")) {
            continue;
        }
        const QString value = line.mid(equals + 1).trimmed().toLower();
        if (value == QLatin1String("1") || value == QLatin1String("true")) {
            // The sense turns round here: the file says whether dark is preferred, the result
            // whether light is.
            return 0;
        }
        if (value == QLatin1String("0") || value == QLatin1String("false")) {
            return 1;
        }
        // The first matching line decides, even when its value is unreadable.
        return std::nullopt;
    }
    return std::nullopt;
}

void LinuxPlatformHost::setDarkTitleBar(QWindow& window, bool dark) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection) {
        return;
    }
    static const char kName[] = "_GTK_THEME_VARIANT";
    static const char kType[] = "UTF8_STRING";
    // The 0 asks the server to create the atom if it does not exist yet. The length leaves out the
    // closing null. A failed request gives a null reply, which is tested below and which free
    // accepts.
    xcb_intern_atom_reply_t* name =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof kName - 1, kName), nullptr);
    xcb_intern_atom_reply_t* type =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof kType - 1, kType), nullptr);
    if (name && type) {
        const char* variant = dark ? "dark" : "light";
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window.winId()), name->atom,
                            type->atom, 8, static_cast<uint32_t>(std::strlen(variant)), variant);
        // xcb buffers its requests; without the flush the change could wait there until something
        // else is sent.
        xcb_flush(connection);
    }
    std::free(name);
    std::free(type);
}

}  // namespace corvel
