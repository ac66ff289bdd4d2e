#include "app/database_failure_box.h"

#include <QPushButton>

namespace corvel {

std::unique_ptr<QMessageBox> makeDatabaseFailureBox(const DatabaseStartFailure& failure, const S& texts,
                                                    QPushButton** restore) {
    const Translate tr = texts.translator();
    auto box = std::make_unique<QMessageBox>(QMessageBox::Critical, failure.title(tr), failure.message(tr));
    box->setLayoutDirection(texts.languageCode() == QStringLiteral("ar") ? Qt::RightToLeft : Qt::LeftToRight);
    *restore = nullptr;
    if (failure.newestBackup()) {
        *restore = box->addButton(failure.restoreLabel(tr), QMessageBox::AcceptRole);
    }
    QPushButton* quit = box->addButton(failure.quitLabel(tr), QMessageBox::RejectRole);
    // Quitting changes nothing: it is what Enter does.
    box->setDefaultButton(quit);
    return box;
}

}  // namespace corvel
