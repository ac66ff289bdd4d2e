#pragma once

#include <QImage>
#include <QStringList>
#include <QTimer>
#include <QVariantAnimation>

#include "customer_display/display_inputs.h"
#include "customer_display/display_look.h"
#include "customer_display/display_panel.h"

namespace corvel {

// The advertising images one after the other, whole and centred on black, cross-fading. Full screen it carries
// a banner with the logo and the welcome text along its bottom edge.
class AdSlideshow final : public DisplayPanel {
    Q_OBJECT
public:
    explicit AdSlideshow(bool withBanner, QWidget* parent = nullptr);

    int index() const { return m_index; }
    int intervalMs() const { return m_timer.interval(); }
    // One tick of the slide timer.
    void advance();

protected:
    void inputsChanged() override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QImage load(const QString& path) const;
    void showCurrent(bool fade);
    void paintImage(QPainter& painter, const QImage& image, double opacity) const;
    void paintBanner(QPainter& painter) const;

    bool m_withBanner;
    QStringList m_images;
    int m_index = 0;
    QImage m_current;
    QImage m_previous;
    double m_fade = 1.0;  // share of the current image over the previous one
    QTimer m_timer;
    QVariantAnimation m_fadeAnimation;
};

}  // namespace corvel
