/*
 * Shows one full-size panel chosen from the inputs and swaps it when the choice changes. setInputs
 * asks kindFor for the kind, then either has build make a new panel or passes the inputs to the
 * parts already there. shareSides then divides the width between cart and slideshow, and does so
 * again on a resize. A replaced panel lives on briefly as a picture fading out above the new one.
 * The first paint after setInputs emits repainted.
 */
#include "customer_display/display_screen.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVariantAnimation>

#include "customer_display/ad_slideshow.h"
#include "customer_display/cart_panel.h"
#include "customer_display/display_split.h"
#include "customer_display/thanks_panel.h"
#include "customer_display/welcome_panel.h"
#include "ui/theme/font_resolver.h"

namespace corvel {

namespace {

// A picture of the panel that is leaving, fading out over the new one.
class FadingPicture final : public QWidget {
public:
    FadingPicture(const QPixmap& picture, QWidget* parent) : QWidget(parent), m_picture(picture) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        m_animation.setDuration(300);
        m_animation.setStartValue(1.0);
        m_animation.setEndValue(0.0);
        connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            m_opacity = value.toDouble();
            update();
        });
        // The picture deletes itself once faded, so the screen keeps no pointer to it.
        connect(&m_animation, &QVariantAnimation::finished, this, &QObject::deleteLater);
        m_animation.start();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setOpacity(m_opacity);
        painter.drawPixmap(rect(), m_picture);
    }

private:
    QPixmap m_picture;
    double m_opacity = 1;
    QVariantAnimation m_animation;
};

}  // namespace

DisplayScreen::Kind DisplayScreen::kindFor(const DisplayInputs& inputs) {
    const DisplayState& state = inputs.state;
    // Lines in an active sale win over the thanks, so the first line of a new sale replaces the
    // thank-you panel. An inactive state gives slides or the welcome, even if it still carries
    // lines or a sale.
    if (state.active && !state.lines.empty()) {
        return inputs.slidesAvailable() && inputs.config.adsDuringSale ? Kind::cartWithSlides : Kind::cart;
    }
    if (state.active && inputs.showThanks && state.sale) {
        return Kind::thanks;
    }
    return inputs.slidesAvailable() ? Kind::slides : Kind::welcome;
}

DisplayScreen::DisplayScreen(QWidget* parent) : QWidget(parent) {
    // The panels measure their texts with the installed families the settings' names stand for.
    FontResolver::installSubstitutions();
    setAutoFillBackground(false);
    // Qt no longer clears the background before a paint, so paintEvent has to fill the whole
    // rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QWidget* DisplayScreen::build(Kind kind) {
    // These raw pointers belong to the previous panel's children, which go away with it, so they
    // are dropped before new parts are added.
    m_parts.clear();
    m_cart = nullptr;
    m_slideshow = nullptr;
    auto* panel = new QWidget(this);
    auto* layout = new QHBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    switch (kind) {
        case Kind::cart:
        case Kind::cartWithSlides:
            m_cart = new CartPanel(panel);
            m_parts.append(m_cart);
            layout->addWidget(m_cart, 1);
            if (kind == Kind::cartWithSlides) {
                // Its width follows the cart's needs (shareSides).
                m_slideshow = new AdSlideshow(false, panel);
                m_parts.append(m_slideshow);
                layout->addWidget(m_slideshow);
            }
            break;
        case Kind::thanks:
            m_parts.append(new ThanksPanel(panel));
            layout->addWidget(m_parts.back());
            break;
        case Kind::slides:
            m_slideshow = new AdSlideshow(true, panel);
            m_parts.append(m_slideshow);
            layout->addWidget(m_slideshow);
            break;
        case Kind::welcome:
        // kindFor does not return none; it is the value held before the first setInputs.
        case Kind::none:
            m_parts.append(new WelcomePanel(panel));
            layout->addWidget(m_parts.back());
            break;
    }
    return panel;
}

void DisplayScreen::setInputs(const DisplayInputs& inputs) {
    setLayoutDirection(inputs.config.lang == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
    const Kind kind = kindFor(inputs);
    if (kind != m_kind || !m_panel) {
        QWidget* old = m_panel;
        m_kind = kind;
        m_panel = build(kind);
        m_panel->setGeometry(rect());
        // The parts take their inputs before shareSides asks the cart for the width it needs.
        for (DisplayPanel* part : m_parts) {
            part->setInputs(inputs);
        }
        shareSides();
        m_panel->show();
        if (old) {
            fadeOut(old);
        }
    } else {
        for (DisplayPanel* part : m_parts) {
            part->setInputs(inputs);
        }
        shareSides();
    }
    m_reportPaint = true;
    update();
}

void DisplayScreen::fadeOut(QWidget* old) {
    // On a hidden or empty screen there is nothing to fade over, so the old panel simply goes.
    if (isVisible() && !size().isEmpty()) {
        auto* picture = new FadingPicture(old->grab(), this);
        picture->setGeometry(rect());
        picture->show();
        picture->raise();
    }
    // Deletion waits for the event loop; hiding takes the old panel off the screen at once.
    old->hide();
    old->deleteLater();
}

void DisplayScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_panel) {
        // No layout manages the panel within this widget, so its geometry has to follow the size
        // by hand.
        m_panel->setGeometry(rect());
    }
    shareSides();
}

void DisplayScreen::shareSides() {
    if (m_cart == nullptr || m_slideshow == nullptr || m_kind != Kind::cartWithSlides) {
        return;
    }
    // The total stays whole on a small monitor: the advertising narrows, then gives way.
    const int ads = DisplaySplit::adsWidth(width(), m_cart->neededWidth());
    // A hidden slideshow takes no room in the row, which leaves the cart the full width.
    m_slideshow->setVisible(ads > 0);
    if (ads > 0) {
        m_slideshow->setFixedWidth(ads);
    }
}

void DisplayScreen::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (m_reportPaint) {
        // Cleared before the signal, so a slot that calls setInputs again arms a new report
        // instead of losing it. Paints without new inputs, such as after a resize, emit nothing.
        m_reportPaint = false;
        emit repainted();
    }
}

}  // namespace corvel
