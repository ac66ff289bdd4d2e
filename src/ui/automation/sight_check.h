#pragma once

#include <vector>

#include "ui/automation/text_fit.h"

class QWidget;

namespace corvel {

// What the text and overlap checks cannot see although the cashier does: the control a screen exists for (declared
// with PrimaryControl) not whole in view, even where its area could scroll it whole; a dialog's card squeezed below
// what its content needs, so that its rows are drawn over each other; and a key's label drawn much smaller than
// the labels of the keys beside it (a label shrunk to fit its room among keys that did not have to); the parts of a
// sum (SummedRows: the payment lines of a split) not all whole in view while their sum is not in view either; a
// document preview whose view holds none of its document's figures (only its logo or letterhead); an error the
// cashier must read (InView) not whole in view; and a chosen category with no tile in view leading back to every
// product, or up to its parent. What the cover (the lock screen) hides is not looked at. The faults read like the
// text check's cuts.
class SightCheck {
public:
    static std::vector<TextFit::Cut> check(const QWidget& window);
    // A key's label smaller than this share of its neighbours' reads as a fault: a key that fits its label shrinks it
    // down to this much, no further.
    static constexpr double kLeastShare = 0.7;
};

}  // namespace corvel
