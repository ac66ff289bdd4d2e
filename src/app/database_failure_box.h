#pragma once

#include <QMessageBox>
#include <memory>

#include "app/database_start_failure.h"

class QPushButton;

namespace corvel {

// The message box of a start stopped by its database, in texts' language: no main window exists yet, so it is
// the toolkit's own box. restore is set to its restore button, or to null when there is no backup to offer.
std::unique_ptr<QMessageBox> makeDatabaseFailureBox(const DatabaseStartFailure& failure, const S& texts,
                                                    QPushButton** restore);

}  // namespace corvel
