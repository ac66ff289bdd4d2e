/*
 * Shows one image at a time and blends each new one over the last. The inputs bring the image list
 * and the interval; each timer tick calls advance, which moves m_index and has showCurrent load
 * the image and start the fade. Painting only reads the state these leave behind: m_previous,
 * m_current and m_fade. Hiding the panel stops the timer and showing it starts it again.
 */
#include "customer_display/ad_slideshow.h"

#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <algorithm>

#include "customer_display/display_sides.h"
#include "customer_display/display_text.h"
#include "customer_display/logo_frame.h"

namespace corvel {

namespace {

constexpr double bannerHeight = 130;

}  // namespace

AdSlideshow::AdSlideshow(bool withBanner, QWidget* parent) : DisplayPanel(parent), m_withBanner(withBanner) {
    connect(&m_timer, &QTimer::timeout, this, &AdSlideshow::advance);
    m_fadeAnimation.setDuration(700);
    m_fadeAnimation.setStartValue(0.0);
    m_fadeAnimation.setEndValue(1.0);
    connect(&m_fadeAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_fade = value.toDouble();
        update();
    });
    // Once the fade has run out the old image is fully transparent, so its memory is released.
    connect(&m_fadeAnimation, &QVariantAnimation::finished, this, [this] { m_previous = QImage(); });
}

void AdSlideshow::inputsChanged() {
    const DisplayInputs& inputs = this->inputs();
    // Seconds held to 2..600, then made milliseconds: a setting of 1 gives 2000.
    const int interval = std::clamp(inputs.config.adsInterval, 2, 600) * 1000;
    // Restarting at every input change would begin the wait anew each time, and frequent changes
    // could hold one slide for good.
    if (interval != m_timer.interval() || !m_timer.isActive()) {
        m_timer.start(interval);
    }
    const bool imagesChanged = inputs.ads != m_images;
    m_images = inputs.ads;
    // A position still in range is kept, even if another image now stands there; index 4 in a list
    // of 3 goes back to 0.
    if (m_index >= m_images.size()) {
        m_index = 0;
    }
    // An image that failed to load is tried again at the next input change.
    if (imagesChanged || m_current.isNull()) {
        showCurrent(false);
    }
    update();
}

void AdSlideshow::advance() {
    // inputsChanged may start the timer while the panel is hidden, so visibility is tested here as
    // well.
    if (!isVisible() || m_images.size() < 2) {
        return;
    }
    m_index = (m_index + 1) % static_cast<int>(m_images.size());
    showCurrent(true);
}

QImage AdSlideshow::load(const QString& path) const {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    // Decoded no larger than shown: a photo from a camera would otherwise take hundreds of megabytes.
    if (full.isValid() && !size().isEmpty() && (full.width() > width() || full.height() > height())) {
        // A 4000 x 3000 photo on a 1920 x 1080 panel is decoded at 1440 x 1080.
        reader.setScaledSize(full.scaled(size(), Qt::KeepAspectRatio));
    }
    return reader.read();
}

void AdSlideshow::showCurrent(bool fade) {
    // Taken before m_current is replaced below. Without a fade the old image is dropped at once.
    m_previous = fade ? m_current : QImage();
    m_current = m_images.isEmpty() ? QImage() : load(m_images[m_index % m_images.size()]);
    // Stopping a fade part-way does not emit finished, so the m_previous just set stays for the
    // new fade.
    m_fadeAnimation.stop();
    if (fade && !m_previous.isNull()) {
        m_fade = 0;
        m_fadeAnimation.start();
    } else {
        m_fade = 1;
    }
    update();
}

void AdSlideshow::resizeEvent(QResizeEvent* event) {
    DisplayPanel::resizeEvent(event);
    if (!m_images.isEmpty()) {
        // The image was decoded for the old size, and paintImage never enlarges: without a reload
        // it would stay small on a panel that has grown.
        m_current = load(m_images[m_index % m_images.size()]);
    }
}

void AdSlideshow::showEvent(QShowEvent* event) {
    DisplayPanel::showEvent(event);
    if (!m_timer.isActive()) {
        m_timer.start(std::clamp(inputs().config.adsInterval, 2, 600) * 1000);
    }
}

void AdSlideshow::hideEvent(QHideEvent* event) {
    DisplayPanel::hideEvent(event);
    m_timer.stop();
}

void AdSlideshow::paintImage(QPainter& painter, const QImage& image, double opacity) const {
    if (image.isNull()) {
        return;
    }
    // Reduced to fit, never enlarged.
    QSizeF shown = image.size();
    if (shown.width() > width() || shown.height() > height()) {
        shown = shown.scaled(size(), Qt::KeepAspectRatio);
    }
    // An 800 x 600 image on a 1920 x 1080 panel starts at 560, 240.
    const QRectF box((width() - shown.width()) / 2, (height() - shown.height()) / 2, shown.width(), shown.height());
    painter.setOpacity(opacity);
    painter.drawImage(box, image);
    painter.setOpacity(1);
}

void AdSlideshow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.fillRect(rect(), Qt::black);
    // At m_fade 0.25 the old image is drawn at 0.75 and the new one over it at 0.25. Outside a
    // fade m_previous is null and draws nothing.
    paintImage(painter, m_previous, 1 - m_fade);
    paintImage(painter, m_current, m_fade);
    if (m_withBanner) {
        paintBanner(painter);
    }
}

void AdSlideshow::paintBanner(QPainter& painter) const {
    const QRectF band(0, height() - bannerHeight, width(), bannerHeight);
    // The gradient runs upwards: nearly opaque at the bottom edge, fully transparent at the top of
    // the band.
    QLinearGradient shade(band.bottomLeft(), band.topLeft());
    shade.setColorAt(0, QColor(0, 0, 0, 235));
    shade.setColorAt(1, QColor(0, 0, 0, 0));
    painter.fillRect(band, shade);
    const bool rtl = look().rightToLeft();
    QRectF row = band.adjusted(32, 30, -32, -20);
    const LogoFrame logo(inputs().logo, 56);
    if (!logo.isEmpty()) {
        const QRectF box = DisplaySides::atStart(row, logo.size().width(), rtl);
        logo.draw(painter, QPointF(box.left(), row.center().y() - logo.size().height() / 2));
        // The text gets what remains after the logo and a gap of 24, on the side the reading
        // direction asks for.
        row = DisplaySides::afterStart(row, logo.size().width() + 24, rtl);
    }
    const DisplayText welcome(look().welcome(), look().font(30, QFont::DemiBold), look().direction());
    // Measured after the row has been narrowed, as the height is that of the text at this width.
    const double h = welcome.height(row.width());
    welcome.draw(painter, QRectF(row.left(), row.center().y() - h / 2, row.width(), h), Qt::white,
                 DisplayText::Place::start);
}

}  // namespace corvel
