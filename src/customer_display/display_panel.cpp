/*
 * Stores new inputs and rebuilds the look before the subclass hook runs, so the hook sees both up
 * to date.
 */
#include "customer_display/display_panel.h"

namespace corvel {

void DisplayPanel::setInputs(const DisplayInputs& inputs) {
    m_inputs = inputs;
    m_look = DisplayLook(inputs.config, inputs.fontFamily);
    setLayoutDirection(m_look.direction());
    inputsChanged();
    update();
}

}  // namespace corvel
