#include "app/database_failure_box.h"

#include <QDir>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <algorithm>

#include "ui/controls/buttons.h"

namespace corvel {

std::unique_ptr<QMessageBox> makeDatabaseFailureBox(const DatabaseStartFailure& failure, const S& texts,
                                                    QPushButton** restore) {
    const Translate tr = texts.translator();
    auto box = std::make_unique<QMessageBox>(QMessageBox::Critical, failure.title(tr), failure.message(tr));
    box->setLayoutDirection(texts.languageCode() == QStringLiteral("ar") ? Qt::RightToLeft : Qt::LeftToRight);
    // A path does not wrap: the text is made wide enough for the file's, up to a width any screen has.
    if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
        const QFontMetrics metrics(label->font());
        const int path = metrics.horizontalAdvance(QDir::toNativeSeparators(failure.databasePath())) +
                         metrics.horizontalAdvance(QStringLiteral("Fichier : "));
        label->setMinimumWidth(std::min(path, 900));
    }
    // The buttons take the theme's kinds before they are laid out: a button that becomes the default only once shown
    // takes the default's larger text in a width measured for the smaller one, and its text is cut.
    *restore = nullptr;
    if (failure.newestBackup()) {
        *restore = box->addButton(failure.restoreLabel(tr), QMessageBox::AcceptRole);
        (*restore)->setProperty("kind", QString::fromLatin1(Buttons::kindName(ButtonKind::Outlined)));
    }
    QPushButton* quit = box->addButton(failure.quitLabel(tr), QMessageBox::RejectRole);
    quit->setProperty("kind", QString::fromLatin1(Buttons::kindName(ButtonKind::Filled)));
    // Quitting changes nothing: it is what Enter does.
    box->setDefaultButton(quit);
    return box;
}

}  // namespace corvel
