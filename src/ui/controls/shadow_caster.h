#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

namespace corvel {

class Theme;

// The shadow of a raised widget (a card, a selected tile). A widget cannot paint outside its own rectangle, so
// the shadow is a sibling stacked just under it that follows its geometry, visibility and parent; it takes no
// input and no room in any layout. The elevation is asked of the theme at each paint, so a style that draws
// its cards flat casts nothing.
class ShadowCaster : public QWidget {
    Q_OBJECT
public:
    using Elevation = std::function<int(const Theme&)>;
    using Radius = std::function<double(const Theme&)>;

    // Owned by the surface's parent and deleted with the surface.
    static ShadowCaster* attach(QWidget* surface, Elevation elevation, Radius radius);
    // A card of the theme: elevation 1 where the style raises cards, none where it outlines them.
    static ShadowCaster* attachCard(QWidget* surface);

    QWidget* surface() const { return m_surface; }
    int elevation() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    ShadowCaster(QWidget* surface, Elevation elevation, Radius radius);
    void follow();

    QPointer<QWidget> m_surface;
    Elevation m_elevation;
    Radius m_radius;
};

}  // namespace corvel
