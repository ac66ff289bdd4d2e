#pragma once

#include <QFrame>
#include <functional>
#include <optional>

#include "domain/pos/loyalty_summary.h"

class QLabel;
class QPushButton;

namespace corvel {

class PosController;

// The cart panel's loyalty strip: the customer's points before and after the sale, and the rewards
// button. It takes no room while the cart has no loyalty summary.
class LoyaltyStrip : public QFrame {
    Q_OBJECT
public:
    LoyaltyStrip(PosController& pos, std::function<void()> openRewards, QWidget* parent = nullptr);

    QLabel* textLabel() const { return m_text; }
    QPushButton* rewardsButton() const { return m_button; }
    void showSummary(const std::optional<LoyaltySummary>& summary);
    // The height the strip takes for most balances, shown or not: two lines of text at its size, or the rewards
    // key where that is taller. The cart plans its rows with it, so that a customer chosen mid-sale moves no key.
    int usualHeight() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The whole text, on two lines where it can: the rewards key gives up its shortcut's label, then its words for
    // its gift alone, and the text shrinks to 80 % of its size first, then it takes a third line; only a strip too
    // narrow for that cuts it.
    void fitText();

    static constexpr double kSmallest = 0.8;
    QString m_fullText;
    int m_fontPixels = 0;
    QLabel* m_icon;
    QLabel* m_text;
    QPushButton* m_button;
};

}  // namespace corvel
