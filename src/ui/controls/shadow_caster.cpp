/*
 * Keeps a sibling widget behind a surface and paints the surface's shadow in it. The event filter
 * passes the surface's changes to follow, which matches parent, place and visibility, and
 * paintEvent then draws from the surface's current geometry.
 */
#include "ui/controls/shadow_caster.h"

#include <QEvent>
#include <QPainter>

#include "ui/controls/elevation_shadow.h"
#include "ui/theme/theme.h"

namespace corvel {

ShadowCaster* ShadowCaster::attach(QWidget* surface, Elevation elevation, Radius radius) {
    return new ShadowCaster(surface, std::move(elevation), std::move(radius));
}

ShadowCaster* ShadowCaster::attachCard(QWidget* surface) {
    return attach(
        surface, [](const Theme& theme) { return theme.style == UiStyle::Classic ? 1 : 0; },
        [](const Theme& theme) { return static_cast<double>(theme.px(theme.shapes.cardRadius)); });
}

ShadowCaster::ShadowCaster(QWidget* surface, Elevation elevation, Radius radius)
    : QWidget(surface->parentWidget()),
      m_surface(surface),
      m_elevation(std::move(elevation)),
      m_radius(std::move(radius)) {
    setObjectName(QStringLiteral("shadowCaster"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    surface->installEventFilter(this);
    // The surface's parent owns the caster, so the surface's own deletion would otherwise leave it
    // behind.
    connect(surface, &QObject::destroyed, this, &QObject::deleteLater);
    follow();
}

int ShadowCaster::elevation() const {
    return m_surface ? m_elevation(Theme::of(m_surface)) : 0;
}

bool ShadowCaster::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_surface) {
        switch (event->type()) {
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::Show:
            case QEvent::Hide:
            case QEvent::ParentChange:
            case QEvent::ZOrderChange:
            case QEvent::StyleChange:
                follow();
                break;
            default:
                break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ShadowCaster::follow() {
    if (!m_surface) {
        return;
    }
    // This comes before stackUnder, which needs both widgets under one parent. setParent also
    // hides the caster, hence the show below.
    if (parentWidget() != m_surface->parentWidget()) {
        setParent(m_surface->parentWidget());
    }
    const int level = elevation();
    // Without a parent the caster would be a window of its own. isHidden stays false when only an
    // ancestor is hidden, so the caster then returns with it.
    const bool shown = level > 0 && parentWidget() != nullptr && !m_surface->isHidden();
    if (!shown) {
        hide();
        return;
    }
    setGeometry(m_surface->geometry().marginsAdded(ElevationShadow::reach(level, Theme::of(m_surface))));
    stackUnder(m_surface);
    show();
    update();
}

void ShadowCaster::paintEvent(QPaintEvent*) {
    if (!m_surface) {
        return;
    }
    const Theme& theme = Theme::of(m_surface);
    QPainter painter(this);
    // Both positions are in the parent's coordinates. With a reach of 4, a surface at (20, 30)
    // puts the caster at (16, 26) and the surface at (4, 4) inside it.
    const QRectF surface(m_surface->geometry().translated(-pos()));
    ElevationShadow::paint(painter, surface, m_radius(theme), elevation(), theme);
}

}  // namespace corvel
