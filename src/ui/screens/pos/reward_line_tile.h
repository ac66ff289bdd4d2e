#pragma once

#include <QFrame>
#include <functional>

#include "domain/pos/computed_reward_line.h"

class QPushButton;

namespace corvel {

class PosController;

// One applied reward among the cart's lines, with its points and amount and a button that takes it off.
class RewardLineTile : public QFrame {
    Q_OBJECT
public:
    using Money = std::function<QString(double amount)>;
    // withTaxes: the amount shown includes taxes. pointName: the program's, empty without a program.
    RewardLineTile(PosController& pos, const ComputedRewardLine& line, Money money, bool withTaxes,
                   const QString& pointName, QWidget* parent = nullptr);
    // remove: what the remove button does (the cart panel hands the tap on instead of changing the sale).
    RewardLineTile(const ComputedRewardLine& line, Money money, bool withTaxes, const QString& pointName,
                   std::function<void()> remove, QWidget* parent = nullptr);

    QPushButton* removeButton() const { return m_remove; }

private:
    QPushButton* m_remove;
};

}  // namespace corvel
