#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <vector>

class QWidget;

namespace corvel {

// The keyboard shortcuts of the sale screen, one row per key, with the payment screen's keys and the support
// signature below. The key labels are the same in every language.
class ShortcutsHelp {
public:
    struct Row {
        QString label;
        QString textKey;
    };
    static const std::vector<Row>& rows();
};

// Opens the help over context; completes when it closes.
QCoro::Task<void> showShortcutsHelp(QWidget* context);

}  // namespace corvel
