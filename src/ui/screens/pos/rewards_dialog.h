#pragma once

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <memory>
#include <optional>
#include <vector>

#include "domain/pos/loyalty_summary.h"
#include "ui/controls/dialog_card.h"

class QPushButton;

namespace corvel {

class AppContext;

// The rewards of the loyalty program, each picked by a tap or by its digit key (1 to 9). The points available are
// those of the moment the dialog opened.
class RewardsDialog : public DialogCard {
    Q_OBJECT
public:
    explicit RewardsDialog(const LoyaltySummary& summary, QWidget* parent = nullptr);

    // Opens the dialog for the cart's loyalty (from the strip and Ctrl+L) and applies the reward picked; with the
    // balance unknown, the sale screen is told instead.
    static QCoro::Task<void> show(QWidget* context, AppContext& app);

    const std::vector<QPushButton*>& rows() const { return m_rows; }
    // Picks the reward at index when the points reach it; true when the dialog closes with it.
    bool pick(int index);

    std::shared_ptr<std::optional<int>> result = std::make_shared<std::optional<int>>();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    LoyaltySummary m_summary;
    double m_available;
    std::vector<QPushButton*> m_rows;
};

inline QCoro::Task<void> showRewardsDialog(QWidget* context, AppContext& app) {
    return RewardsDialog::show(context, app);
}

}  // namespace corvel
