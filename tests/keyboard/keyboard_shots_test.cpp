#include <gtest/gtest.h>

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

using namespace corvel;

namespace {

struct Shot {
    const char* name;
    const char* language;
    bool dark;
    bool numeric;
    bool symbols;
    bool shift;
    bool holdKey = false;
};

// The keyboard over a small customer form, as a cashier sees it. With CORVEL_SHOTS set, each picture is written
// there as a PNG.
QImage render(const Shot& shot) {
    const S texts{QString::fromUtf8(shot.language)};
    QWidget window;
    window.resize(1024, 640);
    window.setLayoutDirection(texts.languageCode() == "ar" ? Qt::RightToLeft : Qt::LeftToRight);
    const KeyboardLook look = shot.dark ? KeyboardLook::dark() : KeyboardLook::light();
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, look.surface);
    palette.setColor(QPalette::WindowText, look.onSurface);
    palette.setColor(QPalette::Base, look.panelColor());
    palette.setColor(QPalette::Text, look.onSurface);
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    auto* form = new QFormLayout(&window);
    auto* name = new QLineEdit(texts.languageCode() == "ar" ? QString::fromUtf8("سلمى") : QStringLiteral("Chloé"));
    auto* phone = new QLineEdit(QStringLiteral("0612"));
    phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    form->addRow(new QLabel(texts.t(QStringLiteral("vk.lang"))), name);
    form->addRow(new QLabel(QStringLiteral("☎")), phone);
    form->addRow(new QLabel(texts.t(QStringLiteral("vk.space"))), new QPlainTextEdit);

    window.show();
    window.activateWindow();
    (void)QTest::qWaitForWindowActive(&window);
    KeyboardSettings settings;
    settings.virtualKeyboard = QStringLiteral("always");
    settings.language = texts.languageCode();
    VirtualKeyboardHost host(&window, settings);
    host.setLook(look);
    (shot.numeric ? phone : name)->setFocus();
    QCoreApplication::processEvents();
    host.showForFocusedField();
    KeyboardPanel* panel = host.panel();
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
    const QPoint held = panel->keyCenter(KeyAction::type, QStringLiteral("e"));
    if (shot.holdKey) {
        QTest::mousePress(panel, Qt::LeftButton, {}, held);
        QTest::qWait(100);
    }
    const QImage image = window.grab().toImage();
    if (shot.holdKey) {
        QTest::mouseRelease(panel, Qt::LeftButton, {}, held);
    }
    if (const QByteArray folder = qgetenv("CORVEL_SHOTS"); !folder.isEmpty()) {
        QDir().mkpath(QString::fromLocal8Bit(folder));
        image.save(QDir(QString::fromLocal8Bit(folder)).filePath(QStringLiteral("keyboard_%1.png").arg(shot.name)));
    }
    return image;
}

}  // namespace

TEST(KeyboardShots, EveryLayoutAndThemeDrawsItsKeys) {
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
        ASSERT_EQ(image.height(), 640);
        // The panel covers the bottom 256 pixels (0.4 of 640) in its own colour, with keys drawn over it.
        const KeyboardLook look = shot.dark ? KeyboardLook::dark() : KeyboardLook::light();
        EXPECT_EQ(image.pixelColor(1, 639 - 2), look.panelColor());
        EXPECT_NE(image.pixelColor(1, 640 - 257), look.panelColor());
        EXPECT_EQ(image.pixelColor(2, 500), look.panelColor()) << "the panel's side margin";
    }
}
