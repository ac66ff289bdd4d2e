/*
 * Covers a widget with a snapshot of itself and fades that out. start grabs the picture before the
 * overlay exists as a child of the target, so the overlay is not in it. The animation then lowers
 * m_opacity from 1 to 0, repainting at each step.
 */
#include "app/fade_overlay.h"

#include <QPainter>
#include <QVariantAnimation>

#include "ui/automation/automation_probe.h"

namespace corvel {

FadeOverlay* FadeOverlay::start(QWidget& target, int durationMs) {
    if (!target.isVisible() || target.size().isEmpty()) {
        return nullptr;
    }
    return new FadeOverlay(target, target.grab(), durationMs);
}

FadeOverlay::FadeOverlay(QWidget& target, QPixmap picture, int durationMs)
    : QWidget(&target), m_picture(std::move(picture)) {
    // Clicks reach the new content underneath while the fade still runs.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setProperty(AutomationProbe::kTransitionProperty, true);
    setGeometry(target.rect());
    auto* animation = new QVariantAnimation(this);
    animation->setStartValue(1.0);
    animation->setEndValue(0.0);
    animation->setDuration(durationMs);
    connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_opacity = value.toDouble();
        update();
    });
    // Deferred, because the animation sending this signal is a child of the overlay and would be
    // destroyed while still emitting.
    connect(animation, &QVariantAnimation::finished, this, &QObject::deleteLater);
    show();
    raise();
    animation->start();
}

void FadeOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setOpacity(m_opacity);
    painter.drawPixmap(rect(), m_picture);
}

}  // namespace corvel
