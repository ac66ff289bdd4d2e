// The progress ring and a button at work: the ring turns only while it is seen, and a busy button cannot be
// pressed, says why, and gets its label back when the work ends.

#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "l10n/s.h"
#include "ui/controls/button_progress.h"
#include "ui/controls/buttons.h"
#include "ui/controls/progress_ring.h"

namespace corvel {
namespace {

TEST(ProgressRing, TurnsOnlyWhileShown) {
    QWidget window;
    auto* ring = new ProgressRing(24, &window);
    EXPECT_EQ(ring->size(), QSize(24, 24));
    EXPECT_FALSE(ring->isTurning()) << "a ring that nobody sees costs nothing";
    window.show();
    EXPECT_TRUE(ring->isTurning());
    ring->hide();
    EXPECT_FALSE(ring->isTurning());
    ring->show();
    window.hide();
    EXPECT_FALSE(ring->isTurning()) << "hidden with its window";
    EXPECT_TRUE(ring->testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST(ButtonProgress, ABusyButtonShowsTheRingAndComesBackWithItsLabel) {
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    QPushButton* button = Buttons::filled(QStringLiteral("Valider"), &window);
    QPixmap check(16, 16);
    check.fill(Qt::green);
    button->setIcon(QIcon(check));
    column->addWidget(button);
    window.resize(400, 200);
    window.show();
    QApplication::processEvents();
    const int width = button->width();
    auto* progress = new ButtonProgress(button);
    ProgressRing* ring = progress->ring();
    EXPECT_FALSE(ring->isVisible());

    progress->setBusy(true);
    EXPECT_TRUE(progress->busy());
    EXPECT_FALSE(button->isEnabled()) << "a second press would start the work twice";
    EXPECT_TRUE(button->text().isEmpty());
    EXPECT_TRUE(button->icon().isNull());
    EXPECT_EQ(button->accessibleName(), QStringLiteral("Valider"));
    EXPECT_EQ(button->accessibleDescription(), S(QStringLiteral("fr")).t(QStringLiteral("common.working")));
    EXPECT_TRUE(ring->isVisible());
    EXPECT_TRUE(ring->isTurning());
    EXPECT_TRUE(button->rect().contains(ring->geometry())) << "the ring sits on the button's face";
    QApplication::processEvents();
    EXPECT_GE(button->width(), width) << "the button keeps its width, so nothing beside it moves";

    // A redraw during the work sets the label again: it is taken over, not shown.
    button->setText(QStringLiteral("Valider ⏎"));
    progress->setBusy(true);
    EXPECT_TRUE(button->text().isEmpty());
    EXPECT_EQ(button->accessibleName(), QStringLiteral("Valider ⏎"));

    progress->setBusy(false);
    EXPECT_FALSE(ring->isVisible());
    EXPECT_FALSE(ring->isTurning());
    EXPECT_EQ(button->text(), QStringLiteral("Valider ⏎"));
    EXPECT_FALSE(button->icon().isNull());
    EXPECT_TRUE(button->accessibleDescription().isEmpty());
    EXPECT_FALSE(button->isEnabled()) << "whether it can be pressed again is the screen's decision";

    // Ending twice, or ending without having started, changes nothing.
    button->setText(QStringLiteral("Payer"));
    progress->setBusy(false);
    EXPECT_EQ(button->text(), QStringLiteral("Payer"));
}

// A screen built while its work runs (rebuilt on a theme change, say) marks the button busy before any layout.
TEST(ButtonProgress, BusyBeforeLayoutKeepsTheWidthOfTheLabel) {
    QWidget window;
    auto* row = new QHBoxLayout(&window);
    QPushButton* button = Buttons::filled(QStringLiteral("Valider"), &window);
    row->addWidget(button);
    row->addStretch(1);
    const int labelWidth = button->sizeHint().width();
    (new ButtonProgress(button))->setBusy(true);
    window.resize(1000, 200);
    window.show();
    QApplication::processEvents();
    EXPECT_EQ(button->minimumWidth(), labelWidth) << "not the size of a widget that was never laid out";
    EXPECT_EQ(button->width(), labelWidth);
}

}  // namespace
}  // namespace corvel
