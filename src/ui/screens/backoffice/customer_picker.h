#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <optional>

#include "data/models/partner.h"

class QWidget;

namespace corvel {

// A plain customer choice over the cached customers: a search field and a list. None when dismissed; a choice
// holds the chosen customer (none for "no customer").
QCoro::Task<std::optional<std::optional<Partner>>> pickCustomer(QWidget* context, QList<Partner> partners,
                                                                std::optional<Partner> current);

}  // namespace corvel
