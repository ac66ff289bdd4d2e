#pragma once

#include <QColor>
#include <QPixmap>

namespace corvel {

// The few drawings of the settings screen, in any colour and size: the back arrow (pointing to the start of the
// reading direction), the closed and open lock, and one frame of the progress ring.
class SettingsGlyphs {
public:
    enum class Kind { back, lockClosed, lockOpen };

    // The icon of a settings tab.
    static QPixmap tab(int tabIndex, const QColor& color, int size, qreal ratio);

    static QPixmap pixmap(Kind kind, const QColor& color, int size, qreal ratio, bool rightToLeft = false);
    // The ring with its gap turned by angle degrees.
    static QPixmap ring(const QColor& color, int size, qreal ratio, int angle);
};

}  // namespace corvel
