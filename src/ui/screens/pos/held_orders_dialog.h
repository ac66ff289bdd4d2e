#pragma once

#include <qcoro/qcorotask.h>

#include "ui/controls/dialog_card.h"

class QScrollArea;
class QVBoxLayout;

namespace corvel {

class AppContext;
class PosState;

// The held sales: one row each, oldest first, numbered 1 to 9 then bulleted; a row or its digit resumes it,
// Enter the most recent; the bin deletes it after a confirmation. Follows the held list while open.
class HeldOrdersDialog : public DialogCard {
    Q_OBJECT
public:
    HeldOrdersDialog(AppContext& context, QWidget* parent = nullptr);

    int rowCount() const;
    // Resumes the row at index (0-based) when it exists and closes the dialog.
    void resume(int index);
    // Asks, then deletes the held sale at index (after the clearCart permission).
    QCoro::Task<void> deleteRow(int index);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void rebuild(const PosState& state);
    QWidget* row(int index, const PosState& state);

    AppContext& m_context;
    QScrollArea* m_scroll;
    QWidget* m_rows = nullptr;
};

// Opens the held-sales dialog over context; completes when it closes.
QCoro::Task<void> showHeldOrdersDialog(QWidget* context, AppContext& app);

}  // namespace corvel
