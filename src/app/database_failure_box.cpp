#include "app/database_failure_box.h"

#include <QPushButton>

#include "ui/controls/buttons.h"

namespace corvel {

std::unique_ptr<QMessageBox> makeDatabaseFailureBox(const DatabaseStartFailure& failure, const S& texts,
                                                    QPushButton** restore) {
    const Translate tr = texts.translator();
    auto box = std::make_unique<QMessageBox>(QMessageBox::Critical, failure.title(tr), failure.message(tr));
    box->setLayoutDirection(texts.languageCode() == QStringLiteral("ar") ? Qt::RightToLeft : Qt::LeftToRight);
    // The paths in the text are shortened to fit a line (see DatabaseStartFailure::shownPath); the box wraps the
    // rest at its own width.
    // Buttons of the interface's own kinds: the style sheet sizes a button by its kind, while a font it gives only
    // to the default state would be drawn larger than the button was made for, and cut.
    *restore = nullptr;
    if (failure.newestBackup()) {
        *restore = Buttons::text(failure.restoreLabel(tr));
        box->addButton(*restore, QMessageBox::AcceptRole);
    }
    QPushButton* decline = Buttons::filled(failure.declineLabel(tr));
    box->addButton(decline, QMessageBox::RejectRole);
    // Quitting, or going on past settings that could not be read, changes nothing in the file: it is what Enter does.
    box->setDefaultButton(decline);
    return box;
}

}  // namespace corvel
