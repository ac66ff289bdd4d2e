#pragma once

#include <QObject>
#include <QPointer>

class QScrollArea;
class QWidget;

namespace corvel {

// A scrolling list whose rows are the parts of a sum shown beside it: the payment lines of a split and their paid
// total. The cashier checks the parts against the sum before going on, so the screen keeps in view either every
// row whole or the sum; declared, the window's checks report the list when it keeps neither. The rows are the
// visible widgets directly inside the list's content.
class SummedRows : public QObject {
    Q_OBJECT
public:
    static void declare(QScrollArea* list, QWidget* sum);
    // The sum declared for this list; nullptr when it has none (or its sum is gone).
    static const QWidget* sumOf(const QScrollArea* list);

private:
    SummedRows(QScrollArea* list, QWidget* sum);

    QPointer<QWidget> m_sum;
};

}  // namespace corvel
