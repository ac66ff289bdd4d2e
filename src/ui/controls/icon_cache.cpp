/*
 * Keeps drawings at two levels: finished icons in a map of its own, their pixmaps in Qt's pixmap
 * cache. A request builds a key, answers with the kept drawing if there is one, and otherwise runs
 * the caller's painter at once and files the result.
 */
#include "ui/controls/icon_cache.h"

#include <QCoreApplication>
#include <QHash>
#include <QPixmapCache>
#include <QPointer>

namespace corvel {

QString IconCache::key(const QString& name, int size, const QColor& color, qreal devicePixelRatio) {
    return QStringLiteral("corvel-icon/%1/%2/%3/%4")
        .arg(name)
        .arg(size)

        .arg(quint64(color.rgba64()), 16, 16, QLatin1Char('0'))
        .arg(devicePixelRatio);
}

QPixmap IconCache::pixmap(const QString& name, int size, const QColor& color, qreal devicePixelRatio,
                          const PixmapPainter& paint) {
    const QString cacheKey = key(name, size, color, devicePixelRatio);
    QPixmap found;
    if (QPixmapCache::find(cacheKey, &found)) {
        return found;
    }
    QPixmap drawn = paint();
    QPixmapCache::insert(cacheKey, drawn);
    return drawn;
}

QIcon IconCache::icon(const QString& name, std::initializer_list<int> sizes, std::initializer_list<qreal> ratios,
                      const QColor& color, const std::function<QPixmap(int size, qreal devicePixelRatio)>& paint) {
    // Interface thread only, as Qt's pixmap cache. Emptied with the application, as Qt's pixmap cache is: an icon
    // must not outlive the window system it was drawn for.
    static auto* const icons = new QHash<QString, QIcon>();
    static QPointer<QCoreApplication> application;
    // Holds for the first application and again for one made after it is gone, as the QPointer
    // then reads null.
    if (!application && QCoreApplication::instance()) {
        icons->clear();
        application = QCoreApplication::instance();
        QObject::connect(application, &QObject::destroyed, [] { icons->clear(); });
    }
    // Size 0 and ratio 0 only fill the places of single values; the full lists follow, as in
    // /16/20@1@2.
    QString iconKey = key(name, 0, color, 0);
    for (const int size : sizes) {
        iconKey += QLatin1Char('/') + QString::number(size);
    }
    for (const qreal ratio : ratios) {
        iconKey += QLatin1Char('@') + QString::number(ratio);
    }
    const auto found = icons->constFind(iconKey);
    if (found != icons->constEnd()) {
        return *found;
    }
    // The 513th icon empties the map and is then stored alone. Icons already handed out live on,
    // as QIcon shares its data.
    if (icons->size() >= kMaxIcons) {
        icons->clear();
    }
    QIcon icon;
    for (const int size : sizes) {
        for (const qreal ratio : ratios) {
            icon.addPixmap(pixmap(name, size, color, ratio, [&paint, size, ratio] { return paint(size, ratio); }));
        }
    }
    icons->insert(iconKey, icon);
    return icon;
}

}  // namespace corvel
