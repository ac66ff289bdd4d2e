#pragma once

#include <QFrame>
#include <functional>
#include <optional>

#include "domain/pos/loyalty_summary.h"

class QLabel;
class QPushButton;

namespace corvel {

class PosController;

// The cart panel's one-line loyalty strip: the customer's points before and after the sale, and the rewards
// button. It takes no room while the cart has no loyalty summary.
class LoyaltyStrip : public QFrame {
    Q_OBJECT
public:
    LoyaltyStrip(PosController& pos, std::function<void()> openRewards, QWidget* parent = nullptr);

    QLabel* textLabel() const { return m_text; }
    QPushButton* rewardsButton() const { return m_button; }
    void showSummary(const std::optional<LoyaltySummary>& summary);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // At most two lines: the text shrinks to 80 % of its size first, and only what still does not fit is cut with
    // an ellipsis (the whole text stays in the tooltip).
    void fitText();

    static constexpr double kSmallest = 0.8;
    QString m_fullText;
    int m_fontPixels = 0;
    QLabel* m_icon;
    QLabel* m_text;
    QPushButton* m_button;
};

}  // namespace corvel
