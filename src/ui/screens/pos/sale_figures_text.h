#pragma once

#include <QString>
#include <functional>

#include "l10n/s.h"
#include "printing/records/sale_figures.h"

namespace corvel {

// The line shown under a finished sale's total, so that the total, the rounding, what was tendered and the change
// visibly add up: the rounding when there is one and the amount tendered; empty when the customer paid the total
// exactly. The receipt screen and the last-sale card share it.
QString saleFiguresText(const SaleFigures& figures, const Translate& tr, const std::function<QString(double)>& money);

}  // namespace corvel
