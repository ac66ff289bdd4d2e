#pragma once

#include <QWidget>

#include "customer_display/display_inputs.h"

namespace corvel {

// One of the display's panels; a new state for the same panel updates it in place.
class DisplayPanel : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    virtual void setInputs(const DisplayInputs& inputs) = 0;
};

}  // namespace corvel
