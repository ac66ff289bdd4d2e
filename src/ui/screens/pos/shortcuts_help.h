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
    // A row's text over context. The one-key card payment names the method it will use (cardMethod, empty when
    // the point of sale has none): the first non-cash method need not be a card.
    static QString text(const QObject* context, const Row& row, const QString& cardMethod);
};

// Opens the help over context; completes when it closes.
QCoro::Task<void> showShortcutsHelp(QWidget* context, QString cardMethod = {});

}  // namespace corvel
