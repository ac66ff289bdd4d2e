#pragma once

#include "customer_display/display_look.h"
#include "customer_display/display_panel.h"

namespace corvel {

// After the sale: thanks, the total, what was paid and the change given back.
class ThanksPanel final : public DisplayPanel {
    Q_OBJECT
public:
    using DisplayPanel::DisplayPanel;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace corvel
