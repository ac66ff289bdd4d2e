#include "ui/controls/least_height.h"

#include <QLayout>
#include <QWidget>
#include <algorithm>

namespace corvel {

int LeastHeight::at(const QWidget* widget, int width) {
    int least = std::max(widget->minimumSizeHint().height(), widget->minimumHeight());
    // Not laid out yet (no width): nothing to wrap at.
    if (const QLayout* layout = widget->layout(); layout != nullptr && width > 0 && layout->hasHeightForWidth()) {
        least = std::max(least, layout->totalMinimumHeightForWidth(width));
    }
    return std::min(least, widget->maximumHeight());
}

}  // namespace corvel
