/*
 * Keeps the link between a list and its sum in a child object of the list, which dies with it.
 */
#include "ui/controls/summed_rows.h"

#include <QScrollArea>

namespace corvel {

SummedRows::SummedRows(QScrollArea* list, QWidget* sum) : QObject(list), m_sum(sum) {}

void SummedRows::declare(QScrollArea* list, QWidget* sum) {
    if (list == nullptr || sum == nullptr) {
        return;
    }
    // Removes an earlier declaration first, so findChild has one to find; deleting null does
    // nothing.
    delete list->findChild<SummedRows*>(QString(), Qt::FindDirectChildrenOnly);
    new SummedRows(list, sum);
}

const QWidget* SummedRows::sumOf(const QScrollArea* list) {
    const auto* declared = list->findChild<SummedRows*>(QString(), Qt::FindDirectChildrenOnly);
    return declared != nullptr ? declared->m_sum.data() : nullptr;
}

}  // namespace corvel
