#pragma once

#include "customer_display/display_look.h"
#include "customer_display/display_panel.h"

namespace corvel {

// Between sales without advertising: the logo, the company name and the welcome text.
class WelcomePanel final : public DisplayPanel {
    Q_OBJECT
public:
    using DisplayPanel::DisplayPanel;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace corvel
