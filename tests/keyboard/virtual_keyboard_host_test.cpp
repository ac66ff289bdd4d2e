/*
 * Drives the keyboard host with simulated touches, clicks and key presses on real widgets, and
 * checks what reaches the focused field. Most tests share a fixture: a window with a column of
 * fields and a host in "touch" mode. A test taps a field, waits for the panel, then presses keys
 * by looking up their centre on the panel. Taps are judged after a short delay, so a test waits
 * for the panel when it expects a change and lets a fixed time pass when it expects none. The last
 * tests build their own windows to cover the navigator, scrolling, followed settings and lifetime.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFrame>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointingDevice>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStyleHints>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

#include "support/app/test_app.h"
#include "support/run_task.h"
#include "ui/controls/dialogs.h"
#include "ui/controls/navigator.h"
#include "ui/controls/route.h"
#include "ui/keyboard/keyboard_panel.h"
#include "ui/keyboard/virtual_keyboard_host.h"

#include "keyboard_test_values.h"

using namespace corvel;

namespace {

using keyboard_test::u;
// Shortens the shared helper's name for this file; the scale and the other settings keep their
// defaults.
KeyboardSettings settings(const char* mode, const char* language = "fr") {
    return keyboard_test::keyboardSettings(mode, language);
}

// Created on first use and then shared by all tests here. A press and its release must come from
// the same device to make one tap.
QPointingDevice* touchScreen() {
    static QPointingDevice* device = QTest::createTouchDevice();
    return device;
}

// A screen with the usual kinds of fields, under a host set to "touch".
class KeyboardHostTest : public ::testing::Test {
protected:
    // Builds the window and attaches the host last, once the window is active, because widgets get
    // the real focus only in an active window. A failed assertion here keeps the test body from
    // running.
    void SetUp() override {
        // Taps on the same spot in quick succession must not become double clicks that select words.
        QGuiApplication::styleHints()->setMouseDoubleClickInterval(0);
        m_window = std::make_unique<QWidget>();
        m_window->resize(800, 600);
        auto* layout = new QVBoxLayout(m_window.get());
        m_name = new QLineEdit;
        m_price = new QLineEdit;
        m_price->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        m_notes = new QPlainTextEdit;
        // Every field above the 240 pixels the keyboard takes at the bottom.
        m_notes->setFixedHeight(80);
        m_locked = new QLineEdit(QStringLiteral("locked"));
        m_locked->setReadOnly(true);
        m_button = new QPushButton(QStringLiteral("OK"));
        // The casts give the braced list a single element type; without them the pointers differ
        // and the loop does not compile.
        for (QWidget* widget :
             {static_cast<QWidget*>(m_name), static_cast<QWidget*>(m_price), static_cast<QWidget*>(m_notes),
              static_cast<QWidget*>(m_locked), static_cast<QWidget*>(m_button)}) {
            layout->addWidget(widget);
        }
        // Takes up the spare height so that the fields stay packed at the top.
        layout->addStretch();
        m_window->show();
        m_window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
        // The panel's top is at 600 - 240 = 360. A field reaching below it would be covered, and
        // taps meant for it would land on the panel.
        ASSERT_LT(m_button->geometry().bottom(), 360);
        m_host = new VirtualKeyboardHost(m_window.get(), settings("touch"));
    }

    // Taps a widget at a point in its own coordinates, or at its centre when none is given.
    // QPoint(0, 0) counts as none, so the exact corner cannot be tapped. Each event sequence is
    // sent when its temporary object is destroyed, so press and release arrive as two separate
    // events.
    void touch(QWidget* widget, QPoint at = {}) {
        const QPoint position = at.isNull() ? widget->rect().center() : at;
        QTest::touchEvent(m_window.get(), touchScreen()).press(0, widget->mapTo(m_window.get(), position));
        QTest::touchEvent(m_window.get(), touchScreen()).release(0, widget->mapTo(m_window.get(), position));
    }

    void click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center()); }

    // Returns false if the state is not reached within two seconds. Waiting for a state that
    // already holds returns at once, so "nothing opens" has to be checked with settle() instead.
    bool waitShown(bool shown) {
        return QTest::qWaitFor([&] { return m_host->isShown() == shown; }, 2000);
    }

    // Long enough for a release to have been evaluated (60 ms) when nothing visible is expected to change.
    static void settle() { QTest::qWait(150); }

    // Presses a key of the page now showing; a key that exists only on another page needs the page
    // key first. The assertion leaves only this helper, so after a missing key the test fails but
    // its next lines still run.
    void key(KeyAction action, const char* character = "") {
        const QPoint at = m_host->panel()->keyCenter(action, QString::fromUtf8(character));
        ASSERT_FALSE(at.isNull()) << "no key " << static_cast<int>(action) << " " << character;
        QTest::mouseClick(m_host->panel(), Qt::LeftButton, {}, at);
        QCoreApplication::processEvents();
    }

    // Tells the pad from the letter pages by its row count: the pad has four rows.
    bool numericPadShown() const { return m_host->panel()->rows().size() == 4; }

    // Owns everything below: the fields, the button and the host are its children and are deleted
    // with it.
    std::unique_ptr<QWidget> m_window;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_price = nullptr;
    QPlainTextEdit* m_notes = nullptr;
    QLineEdit* m_locked = nullptr;
    QPushButton* m_button = nullptr;
    VirtualKeyboardHost* m_host = nullptr;
};

}  // namespace

TEST_F(KeyboardHostTest, TouchShowsThePanelAndAMouseClickDoesNot) {
    // Records each change of the reserved height, so a panel that opened in several steps would
    // show up as more than one signal.
    QSignalSpy insets(m_host, &VirtualKeyboardHost::bottomInsetChanged);
    click(m_name);
    settle();
    EXPECT_TRUE(m_name->hasFocus());
    EXPECT_FALSE(m_host->isShown());

    touch(m_name);
    ASSERT_TRUE(waitShown(true));
    EXPECT_EQ(m_host->bottomInset(), 240);
    ASSERT_EQ(insets.count(), 1);
    EXPECT_EQ(insets.at(0).at(0).toInt(), 240);
    // 0.4 of the 600-pixel height is 240, leaving 360 above; the panel spans the full width.
    EXPECT_EQ(m_host->panel()->geometry(), QRect(0, 360, 800, 240));
    EXPECT_TRUE(m_host->panel()->isVisible());
    EXPECT_FALSE(numericPadShown());

    // Once shown, a mouse click on another field moves the keyboard there.
    click(m_price);
    EXPECT_TRUE(QTest::qWaitFor([&] { return numericPadShown(); }, 5000));
    EXPECT_TRUE(m_host->isShown());

    // A tap on a button that takes the focus leaves no field: hidden.
    touch(m_button);
    ASSERT_TRUE(waitShown(false));
    EXPECT_EQ(m_host->bottomInset(), 0);
    EXPECT_FALSE(m_host->panel()->isVisible());

    // Read-only fields never open it.
    touch(m_locked);
    settle();
    EXPECT_FALSE(m_host->isShown());

    // "always": a mouse click opens it too; "off" takes the panel away.
    m_host->setSettings(settings("always"));
    click(m_name);
    ASSERT_TRUE(waitShown(true));
    m_host->setSettings(settings("off"));
    // Checked without waiting: the panel is down by the time setSettings returns.
    EXPECT_FALSE(m_host->isShown());
    EXPECT_EQ(m_host->bottomInset(), 0);
    click(m_price);
    settle();
    EXPECT_FALSE(m_host->isShown());
}

TEST_F(KeyboardHostTest, ATapJustOutsideTheFieldCountsAndFartherDoesNot) {
    // Focus given by program does not open the keyboard in "touch" mode; it only names the field
    // the next tap is measured against.
    m_name->setFocus();
    // Inside the 28-pixel margin, below the field, over the next one's gap: still the focused field.
    touch(m_window.get(), m_name->geometry().bottomLeft() + QPoint(10, 20));
    ASSERT_TRUE(waitShown(true));
    // Hidden first, because the next check would otherwise see the panel left over from the first
    // tap.
    m_host->hide();
    // All widgets end above y = 360, so a tap at y = 500 is at least 140 pixels away from the
    // focused field.
    touch(m_window.get(), QPoint(400, 500));
    settle();
    EXPECT_FALSE(m_host->isShown());
}

TEST_F(KeyboardHostTest, TypesThroughTheFieldsOwnRules) {
    m_name->setText(QStringLiteral("caf"));
    // Five characters leave room for two more after "caf", which the capitals part below uses up.
    m_name->setMaxLength(5);
    // QLineEdit emits textEdited for user edits and not for setText, so the count shows that keys
    // go through the field's normal input path.
    QSignalSpy edits(m_name, &QLineEdit::textEdited);
    touch(m_name);
    ASSERT_TRUE(waitShown(true));

    // "é" from the symbols page, then backspace: the field is as it was.
    key(KeyAction::page);
    key(KeyAction::type, "é");
    EXPECT_EQ(m_name->text(), u("café"));
    EXPECT_EQ(edits.count(), 1);
    key(KeyAction::backspace);
    EXPECT_EQ(m_name->text(), "caf");
    EXPECT_EQ(m_name->cursorPosition(), 3);

    // Shift gives one capital; the field's maximum length holds.
    key(KeyAction::page);
    key(KeyAction::shift);
    // Keys are looked up by their plain character even while shift is on. The first press gives
    // "A" and uses the shift up, the second gives "b", and the third is refused because "cafAb"
    // already has five characters.
    key(KeyAction::type, "a");
    key(KeyAction::type, "b");
    key(KeyAction::type, "c");
    EXPECT_EQ(m_name->text(), "cafAb");

    // A combining sequence goes in one press; caret keys move within the text.
    m_name->setText(u("cafe\u0301"));
    key(KeyAction::backspace);
    EXPECT_EQ(m_name->text(), "caf");
    // The caret goes from 3 to 2 to 1, so the "x" lands between "c" and "a".
    key(KeyAction::left);
    key(KeyAction::left);
    EXPECT_EQ(m_name->cursorPosition(), 1);
    key(KeyAction::type, "x");
    EXPECT_EQ(m_name->text(), "cxaf");
    EXPECT_EQ(m_name->cursorPosition(), 2);

    // A selected range is replaced; caret right collapses it to its end.
    m_name->setSelection(1, 2);
    key(KeyAction::type, "z");
    EXPECT_EQ(m_name->text(), "czf");
    m_name->setSelection(0, 2);
    key(KeyAction::right);
    EXPECT_FALSE(m_name->hasSelectedText());
    // The selection ends at 2. A caret that also moved one step would be at 3.
    EXPECT_EQ(m_name->cursorPosition(), 2);
    EXPECT_TRUE(m_name->hasFocus()) << "the panel never takes the focus";
}

TEST_F(KeyboardHostTest, ArabicLayoutTypesArabic) {
    touch(m_name);
    ASSERT_TRUE(waitShown(true));
    // The first key of the second row serves as the probe for the layout: "a" in French, another
    // letter in Arabic.
    EXPECT_EQ(m_host->panel()->rows()[1][0].character, "a");
    // The interface switches to Arabic while the keyboard is up: its default layout follows at once.
    m_host->setSettings(settings("touch", "ar"));
    EXPECT_EQ(m_host->panel()->rows()[1][0].character, u("\u0636"));
    // Letters are typed and stored in reading order; that they are displayed from right to left
    // does not change the string.
    key(KeyAction::type, "\u0633");
    key(KeyAction::type, "\u0644");
    key(KeyAction::type, "\u0627");
    key(KeyAction::type, "\u0645");
    key(KeyAction::type, " ");
    EXPECT_EQ(m_name->text(), u("سلام "));
    // The Arabic comma is reached without changing the page.
    key(KeyAction::type, "\u060C");
    EXPECT_EQ(m_name->text(), u("سلام ،"));
}

TEST_F(KeyboardHostTest, NumericPadThenLetters) {
    touch(m_price);
    ASSERT_TRUE(waitShown(true));
    ASSERT_TRUE(numericPadShown());
    key(KeyAction::type, "1");
    key(KeyAction::type, ".");
    key(KeyAction::type, "5");
    EXPECT_EQ(m_price->text(), "1.5");
    // Leaving the pad holds only for this visit to the field; the return below expects the pad
    // again.
    key(KeyAction::letters);
    EXPECT_FALSE(numericPadShown());
    // Another field and back: the numeric pad again.
    touch(m_name);
    // Lets the first tap be judged before the second. Taps that follow at once replace each other,
    // and the field in between would never be served.
    settle();
    touch(m_price);
    EXPECT_TRUE(QTest::qWaitFor([&] { return numericPadShown(); }, 5000));
}

TEST_F(KeyboardHostTest, ServesPasswordFieldsAndSpinBoxes) {
    auto* pin = new QLineEdit(m_window.get());
    pin->setEchoMode(QLineEdit::Password);
    // Placed by hand, outside the layout, at a height that keeps it above the panel's top at 360.
    pin->setGeometry(10, 300, 200, 30);
    auto* quantity = new QSpinBox(m_window.get());
    quantity->setGeometry(300, 300, 100, 30);
    quantity->setValue(0);
    // Children added to a window that is already visible stay hidden until they are shown
    // themselves.
    pin->show();
    quantity->show();

    touch(pin);
    ASSERT_TRUE(waitShown(true));
    key(KeyAction::type, "1");
    key(KeyAction::type, "2");
    key(KeyAction::backspace);
    EXPECT_EQ(pin->text(), "1");

    touch(quantity);
    // The panel is already up from the password field, so the change to the pad is the sign that
    // the spin box is now served.
    ASSERT_TRUE(QTest::qWaitFor([&] { return numericPadShown(); }, 1000));
    // Selects the initial 0 so that the first digit replaces it; otherwise the digits would be
    // added to it.
    quantity->selectAll();
    key(KeyAction::type, "4");
    key(KeyAction::type, "2");
    EXPECT_EQ(quantity->value(), 42);
}

TEST_F(KeyboardHostTest, EnterFollowsTheFocusWithinItsScopeOnly) {
    // Stands in for a form that moves on when Enter is pressed. The keyboard only sends the key;
    // the field's own signal moves the focus.
    QObject::connect(m_name, &QLineEdit::returnPressed, m_price, [this] { m_price->setFocus(); });
    touch(m_name);
    ASSERT_TRUE(waitShown(true));
    key(KeyAction::enter);
    EXPECT_TRUE(m_price->hasFocus());
    // The focus moved by program but stayed in the same scope, so the keyboard follows it and
    // switches to the pad that the price field asks for.
    EXPECT_TRUE(m_host->isShown());
    EXPECT_TRUE(numericPadShown());

    // A dialog opened over the screen takes the focus by program: another scope, the keyboard hides.
    auto* dialog = new QFrame(m_window.get());
    // Marks the frame as a scope of its own. Without the property its field would count as part of
    // the screen, and the keyboard would follow the focus there instead of hiding.
    dialog->setProperty(VirtualKeyboardHost::focusScopeProperty, true);
    dialog->setGeometry(200, 150, 400, 300);
    auto* dialogField = new QLineEdit(dialog);
    dialogField->setGeometry(20, 20, 360, 40);
    dialog->show();
    dialogField->setFocus();
    EXPECT_TRUE(waitShown(false));

    // The dialog's field is served like any other, with the panel above the dialog.
    touch(dialogField);
    ASSERT_TRUE(waitShown(true));
    key(KeyAction::type, "a");
    EXPECT_EQ(dialogField->text(), "a");
    // The point is at (300, 370), inside both the panel and the dialog, which spans x 200 to 600
    // and y 150 to 450. The widget found there is therefore the one on top.
    const QPoint onPanel = m_host->panel()->geometry().topLeft() + QPoint(300, 10);
    EXPECT_EQ(m_window->childAt(onPanel), m_host->panel());
    // A new child is normally stacked above its siblings, and this one covers the whole window, so
    // the panel has to raise itself again.
    auto* later = new QFrame(m_window.get());
    later->setGeometry(m_window->rect());
    later->show();
    EXPECT_EQ(m_window->childAt(onPanel), m_host->panel()) << "a page added later stays under the keyboard";
}

TEST_F(KeyboardHostTest, EnterInAMultiLineFieldStartsALine) {
    m_notes->setPlainText(QStringLiteral("one"));
    m_notes->moveCursor(QTextCursor::End);
    touch(m_notes);
    ASSERT_TRUE(waitShown(true));
    // The tap can move the caret, so it is put back at the end before typing.
    m_notes->moveCursor(QTextCursor::End);
    key(KeyAction::enter);
    key(KeyAction::type, "t");
    EXPECT_EQ(m_notes->toPlainText(), "one\nt");
    // The first backspace removes the "t", the second the paragraph break before it.
    key(KeyAction::backspace);
    key(KeyAction::backspace);
    EXPECT_EQ(m_notes->toPlainText(), "one") << "backspace at a paragraph's start joins it to the previous one";

    // Caret keys cross paragraphs too.
    m_notes->setPlainText(QStringLiteral("one\ntwo"));
    QTextCursor cursor = m_notes->textCursor();
    // Positions 0 to 2 are the letters of "one" and 3 is the break, so 4 is the start of "two".
    // One step left gives 3, the end of the first line; two steps right give 5, just after the
    // "t".
    cursor.setPosition(4);
    m_notes->setTextCursor(cursor);
    key(KeyAction::left);
    EXPECT_EQ(m_notes->textCursor().position(), 3);
    key(KeyAction::right);
    key(KeyAction::right);
    EXPECT_EQ(m_notes->textCursor().position(), 5);
    key(KeyAction::type, "x");
    EXPECT_EQ(m_notes->toPlainText(), "one\ntxwo");
}

TEST_F(KeyboardHostTest, HeldBackspaceRepeats) {
    m_name->setText(QStringLiteral("abcdefghijklmnop"));
    touch(m_name);
    ASSERT_TRUE(waitShown(true));
    const QPoint at = m_host->panel()->keyCenter(KeyAction::backspace);
    QTest::mousePress(m_host->panel(), Qt::LeftButton, {}, at);
    // Sixteen letters less one. Checked before any waiting, so the first deletion comes with the
    // press and not with a timer.
    EXPECT_EQ(m_name->text().size(), 15) << "one deletion on press";
    QTest::qWait(700);
    QTest::mouseRelease(m_host->panel(), Qt::LeftButton, {}, at);
    const auto left = m_name->text().size();
    // Asks for at least two repeats within 700 ms. The exact number depends on timers, so it is
    // compared only with itself after the release.
    EXPECT_LE(left, 13);
    QTest::qWait(150);
    EXPECT_EQ(m_name->text().size(), left) << "released: no more repeats";
}

TEST_F(KeyboardHostTest, LongPressOnShiftLocksCapitals) {
    // Shortens the hold so that the test need not wait for the platform's usual interval. The
    // value belongs to the application, not to this window.
    QGuiApplication::styleHints()->setMousePressAndHoldInterval(100);
    touch(m_name);
    ASSERT_TRUE(waitShown(true));
    const QPoint at = m_host->panel()->keyCenter(KeyAction::shift);
    QTest::mousePress(m_host->panel(), Qt::LeftButton, {}, at);
    EXPECT_TRUE(m_host->model().shift()) << "the press acts as a tap first";
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_host->model().capsLock(); }, 1000));
    // The release must not count as a second tap that would undo the lock.
    QTest::mouseRelease(m_host->panel(), Qt::LeftButton, {}, at);
    key(KeyAction::type, "a");
    // The second letter tells the lock from a single shift, which would have given "Ab".
    key(KeyAction::type, "b");
    EXPECT_EQ(m_name->text(), "AB");
}

TEST_F(KeyboardHostTest, HideKeyKeepsTheFocusAndOnlyTheLastTapCounts) {
    touch(m_name);
    ASSERT_TRUE(waitShown(true));
    key(KeyAction::hide);
    // The key hides the panel directly, without the delay that taps on fields go through.
    EXPECT_FALSE(m_host->isShown());
    EXPECT_TRUE(m_name->hasFocus());

    // A touch on the field at once followed by one on the button: only the button's is judged.
    touch(m_name);
    touch(m_button);
    settle();
    EXPECT_FALSE(m_host->isShown());
}

TEST_F(KeyboardHostTest, APressThatEndsInAPopUpLeavesNoTapPending) {
    touch(m_name);
    ASSERT_TRUE(waitShown(true));
    // Pressed without a release, so the tap stays open while the other window appears.
    QTest::mousePress(m_name, Qt::LeftButton, {}, m_name->rect().center());
    EXPECT_TRUE(m_host->model().tapPending());
    QWidget popUp;
    popUp.resize(100, 100);
    popUp.show();
    // The release goes to another top-level window. The pending tap is cleared only if the host
    // notices releases outside its own window; otherwise it would wait for one that never comes.
    QTest::mouseRelease(&popUp, Qt::LeftButton, {}, QPoint(50, 50));
    EXPECT_FALSE(m_host->model().tapPending()) << "focus changes are judged again";
}

TEST_F(KeyboardHostTest, HeightFollowsTheWindowAndTheInterfaceScale) {
    m_host->setSettings(settings("always"));
    m_name->setFocus();
    m_host->showForFocusedField();
    ASSERT_TRUE(m_host->isShown());
    // Created once the panel is up, so it counts only the two height changes that follow.
    QSignalSpy insets(m_host, &VirtualKeyboardHost::bottomInsetChanged);
    m_window->resize(800, 1000);
    // 0.4 of 1000 would be 400; the expected 330 is the upper limit on the height at scale 1.
    EXPECT_EQ(m_host->bottomInset(), 330);
    EXPECT_EQ(m_host->panel()->geometry(), QRect(0, 670, 800, 330));
    KeyboardSettings scaled = settings("always");
    // The limit applies to logical pixels: 330 at 1.5 would be 495 on screen, so the 400 below
    // stays under it.
    scaled.scale = 1.5;
    m_host->setSettings(scaled);
    // 1000 pixels are 667 logical ones at 1.5: 267 logical, 400 on screen.
    EXPECT_EQ(m_host->bottomInset(), 400);
    EXPECT_EQ(insets.count(), 2);
}

TEST_F(KeyboardHostTest, KeysHaveAccessibleNamesAndCanBePressed) {
    touch(m_name);
    ASSERT_TRUE(waitShown(true));
    QAccessibleInterface* panel = QAccessible::queryAccessibleInterface(m_host->panel());
    ASSERT_NE(panel, nullptr);
    QStringList names;
    QAccessibleInterface* hide = nullptr;
    QAccessibleInterface* letterA = nullptr;
    // Each key is a child of the panel for assistive tools. The names are expected in French, the
    // default language of the settings helper.
    for (int i = 0; i < panel->childCount(); ++i) {
        QAccessibleInterface* key = panel->child(i);
        names << key->text(QAccessible::Name);
        hide = key->text(QAccessible::Name) == "Masquer le clavier" ? key : hide;
        letterA = key->text(QAccessible::Name) == "a" ? key : letterA;
    }
    EXPECT_TRUE(names.contains("Langue du clavier"));
    EXPECT_TRUE(names.contains("Maj"));
    EXPECT_TRUE(names.contains("Espace"));
    ASSERT_NE(letterA, nullptr);
    // Both the rectangle and the lookup use screen coordinates, so looking up a key's own centre
    // has to lead back to that key.
    EXPECT_EQ(panel->childAt(letterA->rect().center().x(), letterA->rect().center().y()), letterA);
    // Goes through the accessibility action instead of the mouse, and has to type into the focused
    // field just as a tap does.
    letterA->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(m_name->text(), "a");
    ASSERT_NE(hide, nullptr);
    hide->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_FALSE(m_host->isShown());
}

TEST(KeyboardOverNavigator, ReservesItsRoomAndServesDialogs) {
    QWidget window;
    window.resize(800, 600);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* nav = new Navigator(&window);
    layout->addWidget(nav);
    auto* page = new QWidget;
    auto* pageLayout = new QVBoxLayout(page);
    auto* name = new QLineEdit;
    pageLayout->addWidget(name);
    pageLayout->addStretch();
    auto* route = new Route(Route::Kind::Page, page);
    // The navigator focuses this field when the route is shown, so the first tap finds it already
    // focused.
    route->setInitialFocus(name);
    nav->show(route);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Attached through the navigator instead of the window, so the height the panel takes is also
    // reserved in the navigator and the page shrinks to 600 - 240 = 360.
    VirtualKeyboardHost* host = VirtualKeyboardHost::attachTo(*nav, settings("touch"));
    const auto touch = [&](QWidget* widget) {
        const QPoint at = widget->mapTo(&window, widget->rect().center());
        QTest::touchEvent(&window, touchScreen()).press(0, at);
        QTest::touchEvent(&window, touchScreen()).release(0, at);
    };
    const auto waitShown = [&](bool shown) { return QTest::qWaitFor([&] { return host->isShown() == shown; }, 2000); };

    touch(name);
    ASSERT_TRUE(waitShown(true));
    EXPECT_EQ(nav->bottomInset(), 240);
    EXPECT_EQ(page->geometry(), QRect(0, 0, 800, 360)) << "the page lays out above the keyboard";

    // A dialog opens and takes the focus: another route, so the keyboard steps back.
    auto dialog = textDialog(nav, QStringLiteral("Note"), QStringLiteral("x"));
    QLineEdit* note = nullptr;
    // Waits for the focus to reach a line edit other than the page's. The cast gives null while
    // anything else, or nothing, has the focus.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            note = qobject_cast<QLineEdit*>(QApplication::focusWidget());
            return note != nullptr && note != name;
        },
        1000));
    ASSERT_TRUE(waitShown(false));
    EXPECT_EQ(nav->bottomInset(), 0);

    // Its field is served like any other, with the panel above the dialog's scrim.
    touch(note);
    ASSERT_TRUE(waitShown(true));
    // Puts the caret at the end without selecting. If the "x" were still selected, the "y" would
    // replace it instead of following it.
    note->end(false);
    QTest::mouseClick(host->panel(), Qt::LeftButton, {}, host->panel()->keyCenter(KeyAction::type, "y"));
    EXPECT_EQ(note->text(), "xy");
    // Mapped through the window, since the panel need not be the window's direct child here.
    const QPoint onPanel = host->panel()->mapTo(&window, QPoint(300, 20));
    EXPECT_EQ(window.childAt(onPanel), host->panel());
    // Closes the dialog while the window and the local objects are still alive.
    nav->closeAll();
}

// Over a plain window the panel covers the bottom of the scroll area; over the navigator the page shrinks above
// it. Either way the field lands at 30 % of the room left above the panel.
TEST(KeyboardHostScroll, BringsTheFieldToThirtyPercentOfTheRoomAboveThePanel) {
    for (const bool overNavigator : {false, true}) {
        SCOPED_TRACE(overNavigator ? "over the navigator" : "over a window");
        QWidget window;
        window.resize(600, 600);
        auto* area = new QScrollArea;
        area->setWidgetResizable(true);
        auto* content = new QWidget;
        auto* layout = new QVBoxLayout(content);
        std::vector<QLineEdit*> fields;
        // Enough fields to make the content taller than the window, so there is something to
        // scroll; the field used below is near the middle.
        for (int i = 0; i < 30; ++i) {
            fields.push_back(new QLineEdit(QString::number(i)));
            layout->addWidget(fields.back());
        }
        area->setWidget(content);
        auto* windowLayout = new QVBoxLayout(&window);
        windowLayout->setContentsMargins(0, 0, 0, 0);
        Navigator* nav = nullptr;
        if (overNavigator) {
            nav = new Navigator;
            windowLayout->addWidget(nav);
            nav->show(new Route(Route::Kind::Page, area));
        } else {
            windowLayout->addWidget(area);
        }
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        VirtualKeyboardHost* host = overNavigator ? VirtualKeyboardHost::attachTo(*nav, settings("always"))
                                                  : new VirtualKeyboardHost(&window, settings("always"));

        QLineEdit* field = fields[12];
        field->setFocus();
        host->showForFocusedField();
        ASSERT_TRUE(host->isShown());
        QScrollBar* bar = area->verticalScrollBar();
        // Read after the panel is up but before the event loop runs again, so the wait below sees
        // the scrolling start.
        const int before = bar->value();
        ASSERT_TRUE(QTest::qWaitFor([&] { return bar->value() != before; }, 1000));
        // The first change is only the beginning of the movement; this leaves time for it to come
        // to rest.
        QTest::qWait(250);
        const QWidget* viewport = area->viewport();
        const int viewportTop = viewport->mapTo(&window, QPoint(0, 0)).y();
        // Over a plain window the viewport runs on under the panel, so the distance to the panel's
        // top is the smaller value. Over the navigator the viewport has already shrunk and its own
        // height sets the limit.
        const int room = std::min(host->panel()->mapTo(&window, QPoint(0, 0)).y() - viewportTop, viewport->height());
        const int top = field->mapTo(area->viewport(), QPoint(0, 0)).y();
        // The field's own height is taken off first: with 360 pixels of room and a field of 30,
        // its top belongs at 0.3 * 330 = 99. Two pixels are allowed for rounding.
        EXPECT_NEAR(top, 0.3 * (room - field->height()), 2);
        if (overNavigator) {
            // QRect::bottom() is the last row inside the rectangle, one less than top plus height,
            // hence the + 1.
            EXPECT_EQ(area->geometry().bottom() + 1, 600 - host->bottomInset()) << "the page ends above the panel";
        }
    }
}

TEST(KeyboardHostSettings, FollowsTheWorkstationsSettings) {
    // Declared first so that it outlives the host, which follows its settings.
    test::TestApp app;
    QWidget window;
    window.resize(800, 600);
    auto* name = new QLineEdit(&window);
    window.show();
    name->setFocus();
    VirtualKeyboardHost host(&window, {});
    host.follow(app.settings());
    EXPECT_EQ(host.model().settings().mode(), KeyboardMode::off);

    // Holds only the values to change; copyWith keeps the others as they are in the current state.
    AppSettings::Changes changes;
    changes.virtualKeyboard = QStringLiteral("always");
    changes.language = QStringLiteral("ar");
    // Runs the update to its end. The host is not told directly: the new mode and layout have to
    // reach it through follow().
    test::runTask(app.settings().update(app.settings().state().copyWith(changes)));
    EXPECT_EQ(host.model().settings().mode(), KeyboardMode::always);
    EXPECT_EQ(host.model().layout(), KeyboardLayout::arabic);
}

TEST(KeyboardHostLifetime, AWindowClosedWithTheHostLeavesNothingBehind) {
    auto window = std::make_unique<QWidget>();
    auto* removed = new VirtualKeyboardHost(window.get(), settings("touch"));
    // A QPointer turns null when its object is deleted, which lets the test ask about the panel
    // after its host is gone.
    const QPointer<KeyboardPanel> removedPanel = removed->panel();
    delete removed;
    EXPECT_TRUE(removedPanel.isNull()) << "the panel goes with its host";

    QPointer<VirtualKeyboardHost> host = new VirtualKeyboardHost(window.get(), settings("touch"));
    // Deletes the window with the host still attached; as its child, the host has to go too.
    window.reset();
    EXPECT_TRUE(host.isNull());
    // Events after the window has gone reach no filter.
    QWidget other;
    // An event filter left installed by the deleted host would be called here.
    QTest::mouseClick(&other, Qt::LeftButton);
}
