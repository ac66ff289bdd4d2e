#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <functional>

namespace corvel {

// Pixmaps and icons drawn in code, kept once drawn: a screen that lays out a row of icon buttons for each of
// hundreds of records would otherwise paint the same few shapes again for every row. A drawing is known by the
// painter's name for it (which tells the icon set and the shape, and any variant such as the reading direction),
// its size, colour and device pixel ratio; whichever painter draws it, the cache only keeps the result. The
// pixmaps live in Qt's pixmap cache, so their memory stays bounded and is shared with the rest of the interface.
class IconCache {
public:
    using PixmapPainter = std::function<QPixmap()>;

    // The pixmap drawn under this key, painted by paint the first time.
    static QPixmap pixmap(const QString& name, int size, const QColor& color, qreal devicePixelRatio,
                          const PixmapPainter& paint);

    // An icon made of one pixmap per size and device pixel ratio, drawn the first time. The icon itself is kept
    // too, so the sizes Qt derives from it when a button paints are derived once, not for every button.
    static QIcon icon(const QString& name, std::initializer_list<int> sizes, std::initializer_list<qreal> ratios,
                      const QColor& color, const std::function<QPixmap(int size, qreal devicePixelRatio)>& paint);

private:
    // Past this many icons the kept ones are dropped: colours come from themes, so the set only grows when the
    // theme changes.
    static constexpr int kMaxIcons = 512;

    static QString key(const QString& name, int size, const QColor& color, qreal devicePixelRatio);
};

}  // namespace corvel
