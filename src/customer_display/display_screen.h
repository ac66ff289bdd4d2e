#pragma once

#include <QPointer>
#include <QWidget>

#include "customer_display/ad_slideshow.h"
#include "customer_display/cart_panel.h"
#include "customer_display/display_inputs.h"

namespace corvel {

class DisplayPanel;

// What the customer sees: one of the panels, picked from the inputs, cross-fading when the kind changes.
class DisplayScreen final : public QWidget {
    Q_OBJECT
public:
    enum class Kind { none, cart, cartWithSlides, thanks, slides, welcome };

    static Kind kindFor(const DisplayInputs& inputs);

    explicit DisplayScreen(QWidget* parent = nullptr);

    void setInputs(const DisplayInputs& inputs);
    Kind kind() const { return m_kind; }
    // The cart and slideshow on screen, if any (for tests and tools).
    CartPanel* cartPanel() const { return m_cart; }
    AdSlideshow* slideshow() const { return m_slideshow; }

signals:
    // After each change has been painted.
    void repainted();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // The cart and the advertising side by side: the cart's width first.
    void shareSides();
    QWidget* build(Kind kind);
    void fadeOut(QWidget* old);

    Kind m_kind = Kind::none;
    QPointer<QWidget> m_panel;
    QList<DisplayPanel*> m_parts;
    QPointer<CartPanel> m_cart;
    QPointer<AdSlideshow> m_slideshow;
    bool m_reportPaint = false;
};

}  // namespace corvel
