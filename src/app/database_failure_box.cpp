#include "app/database_failure_box.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <algorithm>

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
    // The box wraps its text at a width of its own, a third of a small till's screen: at a large zoom the long
    // texts (a full disk, in Arabic) then run taller than the screen and push the keys off it. Three quarters of the
    // screen's width give them the lines they need.
    if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
        const QScreen* screen = box->screen() != nullptr ? box->screen() : QGuiApplication::primaryScreen();
        if (screen != nullptr) {
            label->setMinimumWidth(std::min(screen->availableGeometry().width() * 3 / 4, 900));
        }
    }
    return box;
}

}  // namespace corvel
