// The sale screen's key handler against a scripted host: the order of the shortcut table, scanner bursts with
// their quantity prefixes and the keypad quantity buffer, all with explicit key times.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

#include "core/clock.h"
#include "support/qt_wait.h"
#include "ui/screens/pos/pos_key_handler.h"
#include "ui/screens/pos/scan_burst.h"

namespace corvel {
namespace {

using std::chrono::milliseconds;

// Stands in for the sale screen: a test sets the fields the handler reads through the const
// methods, and the handler's calls land in the vectors and the clears counter. Those only grow, so
// a check on them covers everything since the Keys object was built.
struct FakeHost : PosKeyHost {
    bool keys = true;
    std::optional<Line> line;
    bool userSelected = false;
    bool numpad = true;
    QString field;
    bool focused = true;
    std::vector<std::pair<PosCommand, QString>> commands;
    std::vector<std::pair<QString, double>> qtys;
    std::vector<ScanBurst> scans;
    int clears = 0;

    bool hasKeys() const override { return keys; }
    std::optional<Line> selectedLine() const override { return line; }
    bool userSelectedLine() const override { return userSelected; }
    void clearUserSelectedLine() override { userSelected = false; }
    bool numpadQty() const override { return numpad; }
    QString searchText() const override { return field; }
    bool searchHasFocus() const override { return focused; }
    // Takes the focus as the handler types, so the next key press finds the field focused and an
    // unhandled character goes in through Keys::press instead.
    void typeIntoSearch(const QString& text) override {
        focused = true;
        field += text;
    }
    void clearSearch() override {
        field.clear();
        ++clears;
    }
    std::optional<int64_t> category;
    bool categoryChosen() const override { return category.has_value(); }
    void leaveCategory() override { category.reset(); }
    void run(PosCommand command, const QString& uuid) override { commands.emplace_back(command, uuid); }
    void setQty(const QString& uuid, double qty) override {
        qtys.emplace_back(uuid, qty);
        // The new quantity must show on the selected line, because the handler reads it back
        // through selectedLine() at later keys. A stale quantity here would look like a change
        // made elsewhere. A uuid other than the selected line's is only recorded.
        if (line && line->uuid == uuid) {
            line->qty = qty;
        }
    }
    // The characters of a burst are already in the field when its Enter arrives, so the whole
    // field is replaced by rest, which drops the code and any quantity prefix used.
    void scan(const QString& code, double factor, const QString& rest) override {
        scans.push_back({code, factor, rest});
        field = rest;
    }
};

// A key as the window sees it; the field receives what the handler leaves (typing while it has the focus).
struct Keys {
    FakeHost host;
    ManualClock clock;
    // Declared after host and clock because members are built in declaration order and the handler
    // is constructed from both. It goes on seeing changes a test makes to host, so a Keys object
    // has to stay where it was built.
    PosKeyHandler handler{host, milliseconds(50), 4, clock};
    int64_t nowMs = 1'000'000;

    // Returns what the handler answered. The handler runs before the character is inserted, so it
    // sees the search text as it was before this key. Only a single printable character is
    // inserted, and only when the key was left unhandled; a handled one would otherwise appear
    // twice.
    bool press(int key, const QString& text = {}, bool keypad = false, bool ctrl = false, bool repeat = false) {
        PosKeyEvent e{key, keypad, repeat, ctrl, text, milliseconds(nowMs)};
        const bool handled = handler.handle(e);
        if (!handled && host.focused && text.size() == 1 && text.at(0).unicode() > 31 && key != Qt::Key_Return &&
            key != Qt::Key_Enter) {
            host.field += text;  // the focused field inserts it
        }
        return handled;
    }
    // Moves only the time stamped on the next events. The ManualClock stays where it is, and no
    // real time passes, so the handler's own timer cannot fire here.
    void wait(int ms) { nowMs += ms; }
    // Characters at a fixed gap, from the main keyboard.
    void type(const QString& text, int gapMs) {
        // The gap comes before each character, the first one included, so a caller that wants the
        // closing Enter at the same pace has to wait once more itself.
        for (const QChar c : text) {
            wait(gapMs);
            press(keyOf(c), QString(c));
        }
    }
    // Accepts digits and the point only; another character would give a meaningless key code. Each
    // key comes 30 ms after the one before.
    bool keypad(QChar c) {
        wait(30);
        const int key = c == QLatin1Char('.') ? Qt::Key_Period : Qt::Key_0 + (c.unicode() - u'0');
        return press(key, QString(c), true);
    }
    static int keyOf(QChar c) {
        if (c.isDigit()) {
            return Qt::Key_0 + (c.unicode() - u'0');
        }
        if (c == QLatin1Char('*')) {
            return Qt::Key_Asterisk;
        }
        // Qt's key codes for Latin letters are those of the capitals, so 's' must become 'S'.
        // Space and comma have no case and pass through as their own codes.
        return c.toUpper().unicode();
    }
};

TEST(KeyHandler, ShortcutRowsInOrder) {
    struct Row {
        const char* name;
        int key;
        bool keypad;
        bool ctrl;
        bool lineSelected;
        std::optional<PosCommand> command;  // none: not a shortcut (falls to typing or the field)
    };
    // The Ctrl rows for keypad +, - and 0 have a line selected on purpose: the same keys without
    // Ctrl would act on that line, so they show that zoom is matched first.
    const Row rows[] = {
        {"F1", Qt::Key_F1, false, false, false, PosCommand::shortcutsHelp},
        {"F9 cash", Qt::Key_F9, false, false, false, PosCommand::quickPayCash},
        {"F10 unused", Qt::Key_F10, false, false, false, std::nullopt},
        {"F11 card", Qt::Key_F11, false, false, false, PosCommand::quickPayCard},
        {"Ctrl+F", Qt::Key_F, false, true, false, PosCommand::focusSearch},
        {"Ctrl+=", Qt::Key_Equal, false, true, false, PosCommand::zoomIn},
        {"Ctrl+keypad +", Qt::Key_Plus, true, true, true, PosCommand::zoomIn},
        {"Ctrl+keypad -", Qt::Key_Minus, true, true, true, PosCommand::zoomOut},
        {"Ctrl+keypad 0 zooms, no quantity", Qt::Key_0, true, true, true, PosCommand::zoomReset},
        {"Ctrl+0 of an AZERTY main row (à)", Qt::Key_Agrave, false, true, false, PosCommand::zoomReset},
        {"Ctrl+Delete", Qt::Key_Delete, false, true, true, PosCommand::clearCart},
        {"Ctrl+N", Qt::Key_N, false, true, false, PosCommand::createProduct},
        {"Up", Qt::Key_Up, false, false, false, PosCommand::previousLine},
        {"keypad / with a line", Qt::Key_Slash, true, false, true, PosCommand::toggleReturn},
        {"keypad / without a line", Qt::Key_Slash, true, false, false, std::nullopt},
        {"keypad + with a line", Qt::Key_Plus, true, false, true, PosCommand::increment},
        {"keypad + without a line types", Qt::Key_Plus, true, false, false, std::nullopt},
        {"main - is typing", Qt::Key_Minus, false, false, true, std::nullopt},
        {"Delete with a line", Qt::Key_Delete, false, false, true, PosCommand::removeLine},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh handler and host for each row, so no buffer, focus or recorded command carries
        // over to the next.
        Keys k;
        if (row.lineSelected) {
            k.host.line = PosKeyHost::Line{QStringLiteral("L1"), 1};
        }
        // Only these three keys carry text, and none does with Ctrl. For a row without a command
        // the same text is the expected field content: "/" for the keypad slash without a line,
        // nothing for F10.
        const QString text = row.key == Qt::Key_Plus    ? QStringLiteral("+")
                             : row.key == Qt::Key_Slash ? QStringLiteral("/")
                             : row.key == Qt::Key_Minus ? QStringLiteral("-")
                                                        : QString();
        k.press(row.key, row.ctrl ? QString() : text, row.keypad, row.ctrl);
        if (row.command) {
            // Must stop the test here, since the next line reads the first element.
            ASSERT_EQ(k.host.commands.size(), 1u);
            EXPECT_EQ(k.host.commands[0].first, *row.command);
        } else {
            EXPECT_TRUE(k.host.commands.empty());
            EXPECT_EQ(k.host.field, text);
        }
        EXPECT_TRUE(k.host.qtys.empty());
    }
}

TEST(KeyHandler, FieldAndRouteDecideWhatKeysDo) {
    // One Keys object serves the whole test, so the steps depend on their order: the field, focus
    // and category left by one are the start of the next.
    Keys k;
    k.host.line = PosKeyHost::Line{QStringLiteral("L1"), 1};
    // A typed search without a line chosen by the cashier: Delete and keypad digits belong to the field.
    k.host.field = QStringLiteral("caf");
    // The line is selected but userSelected is false, and that together with the text in the field
    // makes Delete unhandled. With an empty field, the shortcut table above expects removeLine.
    EXPECT_FALSE(k.press(Qt::Key_Delete));
    k.press(Qt::Key_5, QStringLiteral("5"), true);
    EXPECT_EQ(k.host.field, QStringLiteral("caf5"));
    // Escape with text clears the search; a second one, with nothing left, is the field's.
    EXPECT_TRUE(k.press(Qt::Key_Escape));
    EXPECT_EQ(k.host.clears, 1);
    EXPECT_FALSE(k.press(Qt::Key_Escape));
    // In a category, Escape clears the search first, then leads out of the category (a short bar may show no way
    // out of it but its compact row).
    k.host.category = 11;
    k.host.field = QStringLiteral("caf");
    EXPECT_TRUE(k.press(Qt::Key_Escape));
    EXPECT_EQ(k.host.clears, 2);
    EXPECT_EQ(k.host.category, std::optional<int64_t>(11));
    EXPECT_TRUE(k.press(Qt::Key_Escape));
    EXPECT_EQ(k.host.category, std::nullopt);
    EXPECT_FALSE(k.press(Qt::Key_Escape));

    // numpad_qty off: keypad digits type.
    k.host.numpad = false;
    k.press(Qt::Key_7, QStringLiteral("7"), true);
    EXPECT_EQ(k.host.field, QStringLiteral("7"));
    EXPECT_TRUE(k.host.qtys.empty());

    // A tap into the field (manual search) sends keypad digits there too, also with a line chosen.
    k.host.field.clear();
    k.host.numpad = true;
    k.host.userSelected = true;
    k.handler.setManualSearch(true);
    k.press(Qt::Key_3, QStringLiteral("3"), true);
    EXPECT_EQ(k.host.field, QStringLiteral("3"));

    // Characters typed elsewhere land in the field; a main-keyboard character clears the cashier's choice.
    k.handler.setManualSearch(false);
    k.host.field.clear();
    k.host.focused = false;
    // The handler types the letter through typeIntoSearch and reports it handled, so press does
    // not insert it again: the field holds "a", not "aa".
    EXPECT_TRUE(k.press(Qt::Key_A, QStringLiteral("a")));
    EXPECT_EQ(k.host.field, QStringLiteral("a"));
    EXPECT_FALSE(k.host.userSelected);
    // Repeats do not type; control characters are not typing.
    EXPECT_FALSE(k.press(Qt::Key_A, QStringLiteral("a"), false, false, true));
    EXPECT_FALSE(k.press(Qt::Key_A, QString(QChar(1)), false, true));

    // Another route on top: nothing at all.
    k.host.keys = false;
    EXPECT_FALSE(k.press(Qt::Key_F9));
    EXPECT_FALSE(k.press(Qt::Key_Delete));
    // Counts over the whole test, so it also shows that none of the earlier steps ran a command.
    EXPECT_EQ(k.host.commands.size(), 0u);
}

TEST(KeyHandler, ScannerBurstsAndQuantityPrefixes) {
    struct Case {
        const char* name;
        QString before;  // typed by hand first (300 ms gaps)
        QString burst;   // sent at 10 ms gaps, then Enter
        ScanBurst scan;
    };
    // The factor comes from the text before the star: "1,5 * " gives 1.5, with the comma as
    // decimal sign and the spaces dropped. A used prefix leaves nothing in rest. With "ab " in
    // front, the star is no longer a prefix, so the code stays "3*3760001" with factor 1 and "ab "
    // remains in the field.
    const Case cases[] = {
        {"plain code", {}, QStringLiteral("3760001"), {QStringLiteral("3760001"), 1, {}}},
        {"scanner prefix", {}, QStringLiteral("3*3760001"), {QStringLiteral("3760001"), 3, {}}},
        {"typed prefix", QStringLiteral("2*"), QStringLiteral("3760001"), {QStringLiteral("3760001"), 2, {}}},
        {"typed prefix with spaces and comma",
         QStringLiteral("1,5 * "),
         QStringLiteral("3760001"),
         {QStringLiteral("3760001"), 1.5, {}}},
        {"other text before keeps the star",
         QStringLiteral("ab "),
         QStringLiteral("3*3760001"),
         {QStringLiteral("3*3760001"), 1, QStringLiteral("ab ")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Keys k;
        k.type(c.before, 300);
        k.wait(1500);  // the typing is over long before the scan
        k.type(c.burst, 10);
        // The Enter has to follow at the scanner's pace to count as the end of the burst.
        k.wait(10);
        EXPECT_TRUE(k.press(Qt::Key_Return));
        ASSERT_EQ(k.host.scans.size(), 1u);
        EXPECT_EQ(k.host.scans[0], c.scan);
    }

    // Typing then Enter is no burst: Enter reaches the field. A Tab ends a burst like Enter.
    Keys typed;
    typed.type(QStringLiteral("savon"), 150);
    typed.wait(150);
    EXPECT_FALSE(typed.press(Qt::Key_Return));
    EXPECT_TRUE(typed.host.scans.empty());
    // "savon" is still in the field at this point; the pause separates it from the burst that
    // follows, and only the number of scans is checked.
    typed.wait(2000);
    typed.type(QStringLiteral("12345678"), 10);
    typed.wait(10);
    EXPECT_TRUE(typed.press(Qt::Key_Tab));
    EXPECT_EQ(typed.host.scans.size(), 1u);
}

TEST(KeyHandler, KeypadQuantityBuffer) {
    const QString line = QStringLiteral("L1");
    // Held by pointer so the handler and the host it works on keep their address. The search field
    // is empty, so keypad digits go to the quantity although userSelected is false.
    auto keys = [&](double qty) {
        auto k = std::make_unique<Keys>();
        k->host.line = PosKeyHost::Line{line, qty};
        return k;
    };
    {
        SCOPED_TRACE("two digits within the delay apply once");
        auto k = keys(1);
        k->keypad(QLatin1Char('1'));
        k->keypad(QLatin1Char('2'));
        EXPECT_TRUE(k->handler.qtyApplyWaiting());
        // Called directly in place of the timer, which needs a running event loop. Nothing has
        // reached the host before this call.
        k->handler.applyQtyBuffer();
        EXPECT_EQ(k->host.qtys, (std::vector<std::pair<QString, double>>{{line, 12}}));
    }
    {
        SCOPED_TRACE("a pause between them applies 1 then 12");
        auto k = keys(1);
        k->keypad(QLatin1Char('1'));
        k->handler.applyQtyBuffer();
        // Applying does not end the buffer: the 2 joins the 1 still held there, which makes 12.
        k->keypad(QLatin1Char('2'));
        k->handler.applyQtyBuffer();
        EXPECT_EQ(k->host.qtys, (std::vector<std::pair<QString, double>>{{line, 1}, {line, 12}}));
    }
    {
        SCOPED_TRACE("decimal, a second point and a ninth character are ignored");
        auto k = keys(1);
        for (const QChar c : QStringLiteral(".5.")) {
            k->keypad(c);
        }
        EXPECT_EQ(k->handler.qtyBuffer().text(), QStringLiteral(".5"));
        k->handler.applyQtyBuffer();
        EXPECT_EQ(k->host.qtys.back().second, 0.5);
        // The buffer holds ".5" and takes eight characters at most, the point included: 1 to 6 fit
        // and the 7 is dropped.
        for (const QChar c : QStringLiteral("1234567")) {
            k->keypad(c);
        }
        EXPECT_EQ(k->handler.qtyBuffer().text(), QStringLiteral(".5123456"));
    }
    {
        SCOPED_TRACE("a return line stays a return");
        auto k = keys(-1);
        k->keypad(QLatin1Char('3'));
        k->handler.applyQtyBuffer();
        // The digits carry no sign; it comes from the line's quantity, so 3 typed over -1 gives
        // -3.
        EXPECT_EQ(k->host.qtys.back().second, -3);
    }
    {
        SCOPED_TRACE("Escape puts the former quantity back; Enter keeps it");
        auto k = keys(4);
        k->keypad(QLatin1Char('5'));
        k->handler.applyQtyBuffer();
        EXPECT_TRUE(k->press(Qt::Key_Escape));
        EXPECT_EQ(k->host.qtys, (std::vector<std::pair<QString, double>>{{line, 5}, {line, 4}}));
        k->keypad(QLatin1Char('5'));
        k->wait(200);
        // The 5 has not been applied yet, so Enter has to apply it at once. It also ends the
        // buffer, which is why the next Escape has nothing to put back and is left unhandled.
        EXPECT_TRUE(k->press(Qt::Key_Enter, {}, true));
        EXPECT_EQ(k->host.line->qty, 5);
        EXPECT_FALSE(k->press(Qt::Key_Escape));
        EXPECT_EQ(k->host.line->qty, 5);
    }
    {
        SCOPED_TRACE("after 4 s a new buffer starts: 7, not 57");
        auto k = keys(1);
        k->keypad(QLatin1Char('5'));
        k->handler.applyQtyBuffer();
        // With the 30 ms that keypad() adds, the 7 comes 4030 ms after the 5.
        k->wait(4000);
        k->keypad(QLatin1Char('7'));
        k->handler.applyQtyBuffer();
        EXPECT_EQ(k->host.line->qty, 7);
    }
    {
        SCOPED_TRACE("the line changed elsewhere: a new buffer over the new quantity");
        auto k = keys(1);
        k->keypad(QLatin1Char('5'));
        k->handler.applyQtyBuffer();
        // The buffer applied 5 but the line now says 6, so the 2 starts afresh instead of making
        // 52. Escape then goes back to 6, the quantity this buffer found, not to the first 1.
        k->host.line->qty = 6;  // keypad plus
        k->keypad(QLatin1Char('2'));
        k->handler.applyQtyBuffer();
        EXPECT_EQ(k->host.line->qty, 2);
        EXPECT_TRUE(k->press(Qt::Key_Escape));
        EXPECT_EQ(k->host.line->qty, 6);
    }
    {
        SCOPED_TRACE("Backspace applies what is left at once, an emptied buffer restores");
        auto k = keys(2);
        k->keypad(QLatin1Char('1'));
        k->keypad(QLatin1Char('5'));
        k->handler.applyQtyBuffer();
        // The buffer goes from "15" to "1" and the line follows without applyQtyBuffer. The second
        // Backspace empties it and brings back the 2 from before the first digit; the third finds
        // no buffer and is left to the field.
        EXPECT_TRUE(k->press(Qt::Key_Backspace));
        EXPECT_EQ(k->host.line->qty, 1);
        EXPECT_TRUE(k->press(Qt::Key_Backspace));
        EXPECT_EQ(k->host.line->qty, 2);
        EXPECT_FALSE(k->press(Qt::Key_Backspace));
    }
    {
        SCOPED_TRACE("0 changes nothing; a scan undoes an applied quantity");
        auto k = keys(2);
        k->keypad(QLatin1Char('0'));
        k->handler.applyQtyBuffer();
        EXPECT_TRUE(k->host.qtys.empty());
        k->keypad(QLatin1Char('4'));
        k->handler.applyQtyBuffer();
        k->wait(1500);
        k->type(QStringLiteral("3760001"), 10);
        k->wait(10);
        EXPECT_TRUE(k->press(Qt::Key_Return));
        // The line is back at 2, the quantity before the keypad entry, so the 4 does not stay on
        // it once another product is scanned.
        EXPECT_EQ(k->host.line->qty, 2);
        EXPECT_EQ(k->host.scans.size(), 1u);
    }
}

TEST(KeyHandler, QuantityTimerAppliesAfterTheDelay) {
    Keys k;
    k.host.line = PosKeyHost::Line{QStringLiteral("L1"), 1};
    k.keypad(QLatin1Char('8'));
    EXPECT_TRUE(k.host.qtys.empty());
    // The wait runs the event loop, so here the handler's own timer applies the quantity, within
    // one second of real time.
    CORVEL_WAIT_EQ_MS(k.host.qtys.size(), size_t(1), 1000);
    EXPECT_EQ(k.host.line->qty, 8);
}

TEST(KeyHandler, ZoomSteps) {
    // The sum is rounded to a tenth and held between 0.7 and 1.6: 1.04 + 0.1 = 1.14 gives 1.1, and
    // 1.85 + 0.1 comes down to 1.6. A step of 0 is the reset and gives 1.0 from 1.3.
    const std::tuple<double, double, double> cases[] = {{1.0, 0.1, 1.1},  {1.6, 0.1, 1.6},  {0.7, -0.1, 0.7},
                                                        {1.85, 0.1, 1.6}, {0.5, -0.1, 0.7}, {1.3, 0, 1.0},
                                                        {1.04, 0.1, 1.1}};
    for (const auto& [scale, step, expected] : cases) {
        EXPECT_DOUBLE_EQ(PosShortcuts::zoomed(scale, step), expected) << scale << " + " << step;
    }
}

}  // namespace
}  // namespace corvel
