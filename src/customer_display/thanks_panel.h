#pragma once

#include "customer_display/display_look.h"
#include "customer_display/display_panel.h"

namespace corvel {

// After the sale: thanks, the total, what was paid and the change given back.
class ThanksPanel final : public DisplayPanel {
    Q_OBJECT
public:
    using DisplayPanel::DisplayPanel;
    void setInputs(const DisplayInputs& inputs) override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DisplayInputs m_inputs;
    DisplayLook m_look;
};

}  // namespace corvel
