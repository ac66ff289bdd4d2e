#pragma once

#include <QWidget>

#include "customer_display/display_inputs.h"
#include "customer_display/display_look.h"

namespace corvel {

// One of the display's panels; a new state for the same panel updates it in place.
class DisplayPanel : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    void setInputs(const DisplayInputs& inputs);

protected:
    // After new inputs are taken, before the panel is drawn again.
    virtual void inputsChanged() {}

    const DisplayInputs& inputs() const { return m_inputs; }
    const DisplayLook& look() const { return m_look; }

private:
    DisplayInputs m_inputs;
    DisplayLook m_look;
};

}  // namespace corvel
