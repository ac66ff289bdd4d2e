#pragma once

#include <QPixmap>
#include <QWidget>

class QVariantAnimation;

namespace corvel {

// A picture of what a widget showed a moment ago, laid over it and faded out: the new content appears as the old
// one fades. Deletes itself at the end.
class FadeOverlay final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDurationMs = 200;

    // Grabs target as it is now and starts fading over it; nothing happens when target is not shown.
    static FadeOverlay* start(QWidget& target, int durationMs = kDurationMs);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    FadeOverlay(QWidget& target, QPixmap picture, int durationMs);

    QPixmap m_picture;
    double m_opacity = 1.0;
};

}  // namespace corvel
