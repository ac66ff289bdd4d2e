/*
 * Renders the on-screen keyboard inside a real window and checks the picture pixel by pixel. One
 * path draws a small form for each entry of a table of looks, samples a few pixels around the
 * panel's edges and can save the picture to disk. The others compare single keys cut out of two
 * renderings, and read the panel's colours back across theme changes. In each, the theme is
 * applied and the host attached before the panel is read, because the panel takes its colours from
 * the theme in force.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFormLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include "l10n/s.h"
#include "ui/keyboard/keyboard_panel.h"
#include "ui/keyboard/virtual_keyboard_host.h"
#include "ui/theme/theme_applier.h"
#include "ui/theme/theme_builder.h"

using namespace corvel;

namespace {

// One picture to draw. The flags are independent: language and dark pick the theme, numeric picks
// the focused field, and symbols, shift and holdKey are played on the panel as mouse input before
// the picture is taken.
struct Shot {
    const char* name;
    const char* language;
    bool dark;
    bool numeric;
    bool symbols;
    bool shift;
    bool holdKey = false;
};

// The keyboard over a small customer form in the window's own theme, as a cashier sees it. With CORVEL_SHOTS
// set, each picture is written there as a PNG.
QImage render(const Shot& shot) {
    const S texts{QString::fromUtf8(shot.language)};
    QWidget window;
    window.resize(1024, 640);
    ThemeInputs inputs;
    inputs.dark = shot.dark;
    inputs.language = texts.languageCode();
    ThemeApplier::apply(window, std::make_shared<const Theme>(buildTheme(inputs)));
    window.setAutoFillBackground(true);
    auto* form = new QFormLayout(&window);
    auto* name = new QLineEdit(texts.languageCode() == "ar" ? QString::fromUtf8("سلمى") : QStringLiteral("Chloé"));
    auto* phone = new QLineEdit(QStringLiteral("0612"));
    // The numeric shots focus this field. Its hints, not a keyboard setting, are what ask for the
    // numeric pad.
    phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    form->addRow(new QLabel(texts.t(QStringLiteral("vk.lang"))), name);
    form->addRow(new QLabel(QStringLiteral("☎")), phone);
    form->addRow(new QLabel(texts.t(QStringLiteral("vk.space"))), new QPlainTextEdit);

    window.show();
    window.activateWindow();
    (void)QTest::qWaitForWindowActive(&window);
    KeyboardSettings settings;
    // No touch is simulated here, so the mode has to be one that opens without a tap.
    settings.virtualKeyboard = QStringLiteral("always");
    settings.language = texts.languageCode();
    // Declared after the window so that it is destroyed first. The window deletes a host that is
    // still attached, which must not happen to an object on the stack.
    VirtualKeyboardHost host(&window, settings);
    (shot.numeric ? phone : name)->setFocus();
    QCoreApplication::processEvents();
    host.showForFocusedField();
    KeyboardPanel* panel = host.panel();
    // Looks the key up at the moment of the press, so a press after a page change uses the
    // positions of the page then showing.
    const auto press = [&](KeyAction action) {
        QTest::mouseClick(panel, Qt::LeftButton, {}, panel->keyCenter(action));
    };
    if (shot.symbols) {
        press(KeyAction::page);
    }
    if (shot.shift) {
        press(KeyAction::shift);
    }
    QCoreApplication::processEvents();
    // Looked up for every shot but used only by the one that holds a key.
    const QPoint held = panel->keyCenter(KeyAction::type, QStringLiteral("e"));
    if (shot.holdKey) {
        // The button stays down while the picture is taken, so the key is drawn pressed. The
        // release follows only after the grab.
        QTest::mousePress(panel, Qt::LeftButton, {}, held);
        QTest::qWait(100);
    }
    const QImage image = window.grab().toImage();
    if (shot.holdKey) {
        QTest::mouseRelease(panel, Qt::LeftButton, {}, held);
    }
    // An unset or empty variable skips the saving. The checks work on the returned image, so they
    // run either way.
    if (const QByteArray folder = qgetenv("CORVEL_SHOTS"); !folder.isEmpty()) {
        QDir().mkpath(QString::fromLocal8Bit(folder));
        // The shot's name completes the file name: fr_dark gives keyboard_fr_dark.png. Two shots
        // with the same name would overwrite each other.
        image.save(QDir(QString::fromLocal8Bit(folder)).filePath(QStringLiteral("keyboard_%1.png").arg(shot.name)));
    }
    return image;
}

}  // namespace

TEST(KeyboardShots, EveryLayoutAndThemeDrawsItsKeys) {
    // Columns follow the order of Shot's fields: name, language, dark, numeric, symbols, shift,
    // holdKey. Only the last row gives holdKey; the others keep its default of false.
    const std::vector<Shot> shots = {
        {"fr_light", "fr", false, false, false, false},
        {"fr_dark", "fr", true, false, false, false},
        {"fr_shift_dark", "fr", true, false, false, true},
        {"fr_symbols_light", "fr", false, false, true, false},
        {"en_light", "en", false, false, false, false},
        {"ar_light", "ar", false, false, false, false},
        {"ar_dark", "ar", true, false, false, false},
        {"ar_symbols_dark", "ar", true, false, true, false},
        {"numeric_light", "fr", false, true, false, false},
        {"numeric_ar_dark", "ar", true, true, false, false},
        {"fr_pressed_light", "fr", false, false, false, false, true},
    };
    for (const Shot& shot : shots) {
        SCOPED_TRACE(shot.name);
        const QImage image = render(shot);
        // The coordinates below assume one image pixel per logical pixel. On a display with a
        // ratio of 2 the grab would be 1280 high and they would point elsewhere, so the loop stops
        // here instead.
        ASSERT_EQ(image.height(), 640);
        // The panel covers the bottom 256 pixels (0.4 of 640) in its own colour, with keys drawn over it.
        ThemeInputs inputs;
        // The language is left at its default because only the scheme's colours are compared.
        inputs.dark = shot.dark;
        const KeyboardLook look = KeyboardLook::fromScheme(buildTheme(inputs).scheme);
        EXPECT_EQ(image.pixelColor(1, 639 - 2), look.panelColor());
        // The panel fills rows 384 to 639, so row 383 is the last one above it and must still show
        // the window.
        EXPECT_NE(image.pixelColor(1, 640 - 257), look.panelColor());
        EXPECT_EQ(image.pixelColor(2, 500), look.panelColor()) << "the panel's side margin";
    }
}

// Under a right-to-left interface the keys keep their order and their labels are not mirrored: "?123" stays
// "?123" and "(" stays "(".
TEST(KeyboardShots, LabelsAreDrawnTheSameInBothDirections) {
    // Draws the same keyboard under a theme of the given direction and returns the pictures of
    // three keys. The keyboard's own language is left at its default in both runs, so a difference
    // can only come from the interface.
    const auto keyImages = [](Qt::LayoutDirection direction) {
        ThemeInputs inputs;
        inputs.language = direction == Qt::RightToLeft ? QStringLiteral("ar") : QStringLiteral("fr");
        ThemeApplier::apply(*qApp, std::make_shared<const Theme>(buildTheme(inputs)));
        QWidget window;
        window.resize(1024, 640);
        window.show();
        KeyboardSettings settings;
        settings.virtualKeyboard = QStringLiteral("always");
        VirtualKeyboardHost host(&window, settings);
        auto* field = new QLineEdit(&window);
        field->show();
        field->setFocus();
        host.showForFocusedField();
        KeyboardPanel* panel = host.panel();
        // Grabbed through the window, as screenshots and the renderer take them.
        const auto cell = [&](int row, int column) {
            // Key rectangles are relative to the panel, while the picture is of the whole window,
            // hence the shift by the panel's position. Rounding outwards keeps the edge pixels of
            // a key with fractional bounds.
            return panel->keyRects()[row][column].toAlignedRect().translated(panel->pos());
        };
        // Taken before the page key is clicked, since the click replaces the letters with the
        // symbols.
        const QImage page = window.grab().toImage();
        QTest::mouseClick(panel, Qt::LeftButton, {}, panel->keyCenter(KeyAction::page));
        const QImage symbols = window.grab().toImage();
        // Row 4, column 0 is the "?123" key of the letters page; row 1, columns 4 and 5 are the
        // two parentheses of the symbols page. A change of either layout has to be followed here.
        std::vector<QImage> images{page.copy(cell(4, 0)), symbols.copy(cell(1, 4)), symbols.copy(cell(1, 5))};
        return images;
    };
    const auto leftToRight = keyImages(Qt::LeftToRight);
    const auto rightToLeft = keyImages(Qt::RightToLeft);
    // Back to the theme the tests' main installed.
    ThemeApplier::apply(*qApp, std::make_shared<const Theme>(buildTheme({})));
    // Images are equal only if size and pixels all match, so a mirrored or shifted label fails.
    EXPECT_TRUE(leftToRight[0] == rightToLeft[0]) << "?123";
    EXPECT_TRUE(leftToRight[1] == rightToLeft[1]) << "(";
    EXPECT_TRUE(leftToRight[2] == rightToLeft[2]) << ")";
}

TEST(KeyboardShots, ColoursFollowALiveThemeChange) {
    QWidget window;
    ThemeInputs inputs;
    ThemeApplier::apply(window, std::make_shared<const Theme>(buildTheme(inputs)));
    VirtualKeyboardHost host(&window, {});
    EXPECT_EQ(host.panel()->look(), KeyboardLook::fromScheme(buildTheme(inputs).scheme));
    // Nothing is called on the host between the two themes: the panel has to pick up the new
    // colours by itself.
    inputs.dark = true;
    ThemeApplier::apply(window, std::make_shared<const Theme>(buildTheme(inputs)));
    EXPECT_EQ(host.panel()->look(), KeyboardLook::fromScheme(buildTheme(inputs).scheme));
    // Colours set by hand stay.
    KeyboardLook fixed = host.panel()->look();
    // Neither theme is expected to have pure red as primary, so finding it after the next change
    // shows that the look set by hand was kept.
    fixed.primary = Qt::red;
    host.setLook(fixed);
    inputs.dark = false;
    ThemeApplier::apply(window, std::make_shared<const Theme>(buildTheme(inputs)));
    EXPECT_EQ(host.panel()->look().primary, QColor(Qt::red));
}
