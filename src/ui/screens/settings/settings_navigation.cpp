/*
 * Cancels the top route repeatedly until one is left.
 */
#include "ui/screens/settings/settings_navigation.h"

#include "ui/controls/navigator.h"

namespace corvel {

void closePagesAboveFirst(Navigator* nav) {
    while (nav != nullptr && nav->depth() > 1) {
        const int before = nav->depth();
        nav->current()->cancel();
        // A cancel that left the depth unchanged would repeat forever.
        if (nav->depth() == before) {
            return;
        }
    }
}

}  // namespace corvel
