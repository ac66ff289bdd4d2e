// The on-screen keypad in a column shorter than its keys' full height (a dialog at a large zoom in a short window).

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/controls/buttons.h"
#include "ui/controls/numeric_keypad.h"
#include "ui/theme/theme.h"

namespace corvel {
namespace {

TEST(NumericKeypadTest, ShortColumnKeepsEveryKeyApartAndTheLastRowNoTaller) {
    QWidget column;
    auto* layout = new QVBoxLayout(&column);
    layout->setContentsMargins(0, 0, 0, 0);
    // A dialog's Cancel and OK on the last row, as the PIN dialog puts them.
    QPushButton* cancel = Buttons::make(ButtonKind::Text, QStringLiteral("Annuler"), nullptr);
    QPushButton* ok = Buttons::make(ButtonKind::Filled, QStringLiteral("OK"), nullptr);
    auto* keypad = new NumericKeypad(QString(), nullptr, false, {cancel, ok}, &column);
    keypad->setShrinkable(true);
    layout->addWidget(keypad);
    column.resize(320, 900);
    column.show();
    QApplication::processEvents();
    const int full = keypad->keyButton(QStringLiteral("7"))->height();

    // The least height the keypad asks for: the window's room at the largest zoom, once the rest of the dialog has
    // taken its share.
    column.resize(320, keypad->minimumSizeHint().height());
    layout->activate();
    QApplication::processEvents();
    const QList<QPushButton*> keys = keypad->findChildren<QPushButton*>();
    ASSERT_EQ(keys.size(), 15);
    const int digit = keypad->keyButton(QStringLiteral("7"))->height();
    EXPECT_LT(digit, full) << "the keys gave way";
    EXPECT_GE(digit, Theme::of(keypad).px(36) - 2 * Theme::of(keypad).px(Theme::of(keypad).shapes.borderWidth))
        << "still a finger's height";
    for (QPushButton* key : keys) {
        EXPECT_LE(key->height(), digit) << key->objectName().toStdString() << " would take the digits' room";
        for (QPushButton* other : keys) {
            if (other != key) {
                EXPECT_FALSE(key->geometry().intersects(other->geometry()))
                    << key->objectName().toStdString() << " over " << other->objectName().toStdString();
            }
        }
    }
}

// Shorter than five rows of keys a finger takes, a folding keypad puts the backspace and the dialog's keys in a
// column beside the digits: four rows, every key whole and apart; given its room back, the row comes back.
TEST(NumericKeypadTest, TooShortForFiveRowsFoldsItsLastRowIntoAColumn) {
    EXPECT_FALSE(NumericKeypad::folds(5 * 44 + 4 * 6, 44, 6, false));
    EXPECT_TRUE(NumericKeypad::folds(5 * 44 + 4 * 6 - 1, 44, 6, false));
    EXPECT_TRUE(NumericKeypad::folds(6 * 44 + 5 * 6, 44, 6, true)) << "two rows to spare before it unfolds";
    EXPECT_FALSE(NumericKeypad::folds(7 * 44 + 6 * 6, 44, 6, true));

    // Placed by hand, as a dialog squeezed by a short window places it below its least height.
    QWidget column;
    QPushButton* cancel = Buttons::make(ButtonKind::Text, QStringLiteral("Annuler"), nullptr);
    QPushButton* ok = Buttons::make(ButtonKind::Filled, QStringLiteral("OK"), nullptr);
    auto* keypad = new NumericKeypad(QString(), nullptr, false, {cancel, ok}, &column);
    keypad->setShrinkable(true);
    keypad->setFoldsExtras(true);
    column.resize(400, 900);
    keypad->setGeometry(0, 0, 400, 900);
    column.show();
    QApplication::processEvents();
    EXPECT_FALSE(keypad->extrasFolded());
    const int least = keypad->minimumSizeHint().height();

    keypad->setGeometry(0, 0, 400, least - 1);
    QApplication::processEvents();
    keypad->layout()->activate();
    ASSERT_TRUE(keypad->extrasFolded());
    const QPushButton* backspace = keypad->backspaceButton();
    const QPushButton* nine = keypad->keyButton(QStringLiteral("9"));
    EXPECT_EQ(backspace->geometry().top(), nine->geometry().top()) << "the backspace beside 7 8 9";
    EXPECT_GT(backspace->geometry().left(), nine->geometry().right());
    const QList<QPushButton*> keys = keypad->findChildren<QPushButton*>();
    for (QPushButton* key : keys) {
        EXPECT_TRUE(keypad->rect().contains(key->geometry())) << key->objectName().toStdString() << " cut";
        for (QPushButton* other : keys) {
            if (other != key) {
                EXPECT_FALSE(key->geometry().intersects(other->geometry()))
                    << key->objectName().toStdString() << " over " << other->objectName().toStdString();
            }
        }
    }

    keypad->setGeometry(0, 0, 400, 900);
    QApplication::processEvents();
    keypad->layout()->activate();
    EXPECT_FALSE(keypad->extrasFolded());
    EXPECT_GT(backspace->geometry().top(), keypad->keyButton(QStringLiteral("C"))->geometry().bottom());
}

}  // namespace
}  // namespace corvel
