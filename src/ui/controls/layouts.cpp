/*
 * Empties a layout from the front until takeAt returns null, deleting each item here because
 * takeAt hands over its ownership.
 */
#include "ui/controls/layouts.h"

#include <QLayout>
#include <QWidget>

namespace corvel {

void Layouts::clearLater(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}

}  // namespace corvel
