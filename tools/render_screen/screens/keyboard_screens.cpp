// The on-screen keyboard over a new-customer form, in each layout, on its symbols page, on its numeric pad and
// serving a dialog's field.

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <optional>

#include "l10n/tr_context.h"
#include "screen_registry.h"
#include "ui/controls/dialogs.h"
#include "ui/controls/navigator.h"
#include "ui/controls/route.h"
#include "ui/keyboard/keyboard_panel.h"
#include "ui/keyboard/virtual_keyboard_host.h"
#include "ui/screens/common/screen_layout.h"
#include "ui/theme/theme.h"

namespace corvel {

namespace {

// Draws the on-screen keyboard over a form, one registered scene for each way of using it. A scene
// is a KeyboardScene value that showKeyboard() reads twice: at once, to choose the focused field
// and whether a dialog opens, and again from a timer, when the keyboard is up and can be switched
// to a layout or to its symbols. The switching goes through pressUntil(), which sends the panel's
// own keys instead of setting the model. Scenes fill the fields by position, so their order
// matters and a new one belongs at the end.
struct KeyboardScene {
    std::optional<KeyboardLayout> layout;  // none: the language's own
    bool symbols = false;
    bool numericField = false;
    bool dialog = false;
};

// Looks the text up through the navigator, so it can be used before the page has been put on show.
QString tr(RenderContext& ctx, const char* key) {
    return TrContext::tr(ctx.nav, QString::fromLatin1(key));
}

QLineEdit* addField(QFormLayout* form, RenderContext& ctx, const char* label, const QString& text) {
    auto* field = new QLineEdit(text);
    form->addRow(new QLabel(tr(ctx, label)), field);
    return field;
}

// Presses the first key that carries the action until done() holds, at most four times. done() is
// asked before each press, so nothing is pressed when the wanted state is already there, and a
// state that cannot be reached ends the loop instead of hanging the tool.
void pressUntil(VirtualKeyboardHost& host, KeyAction action, const std::function<bool()>& done) {
    for (int i = 0; i < 4 && !done(); ++i) {
        for (const auto& row : host.panel()->rows()) {
            for (const KeyboardKey& key : row) {
                if (key.action == action) {
                    emit host.panel()->keyPressed(key);
                    // Leaves both loops after one press: the press can change the panel's keys, so
                    // the rows are fetched afresh for the next one.
                    goto pressed;
                }
            }
        }
    pressed:;
    }
}

void showKeyboard(RenderContext& ctx, const KeyboardScene& scene) {
    const bool arabic = ctx.language == QLatin1String("ar");
    auto* page = new QWidget;
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    const Theme& theme = Theme::of(ctx.nav);
    // The form scrolls, as the till's forms do: the keyboard takes the bottom of the window and brings the
    // field being typed in above itself.
    QVBoxLayout* column = ScreenLayout::scrollingColumn(outer, page, 960);
    auto* title = new QLabel(tr(ctx, "cust.create"));
    title->setFont(theme.fontAt(22, 600));
    column->addWidget(title);
    auto* form = new QFormLayout;
    column->addLayout(form);
    QLineEdit* name = addField(form, ctx, "cust.field_name",
                               arabic ? QString::fromUtf8("سلمى بنعلي") : QString::fromUtf8("Chloé Martin"));
    QLineEdit* phone = addField(form, ctx, "cust.field_phone", QStringLiteral("06 12 34"));
    // Marks the field as taking dialable characters only; the numeric scene focuses this field to
    // get the pad.
    phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    addField(form, ctx, "cust.field_email", {});
    addField(form, ctx, "cust.field_street", {});
    addField(form, ctx, "cust.field_city", arabic ? QString::fromUtf8("الدار البيضاء") : QStringLiteral("Lyon"));
    column->addStretch(1);
    auto* route = new Route(Route::Kind::Page, page);
    // Chosen before the route is shown, since the keyboard later serves whichever field has the
    // focus.
    route->setInitialFocus(scene.numericField ? phone : name);
    ctx.nav->show(route);

    KeyboardSettings settings;
    // Asks for the keyboard whatever the machine drawing the picture has attached.
    settings.virtualKeyboard = QStringLiteral("always");
    settings.language = ctx.language;
    settings.scale = theme.scale();
    VirtualKeyboardHost* host = VirtualKeyboardHost::attachTo(*ctx.nav, settings);
    if (scene.dialog) {
        // Opened after the page, so that its field takes the focus from the form's. The scene does
        // not wait for an answer.
        textDialog(ctx.nav, tr(ctx, "pos.note"), arabic ? QString::fromUtf8("بدون سكر") : QStringLiteral("Sans sucre"));
    }
    // Once the route or dialog has taken the focus.
    QTimer::singleShot(0, host, [host, scene] {
        // Runs after showKeyboard() has returned, hence the copy of scene in the capture: the
        // callers pass a temporary that is gone by now.
        host->showForFocusedField();
        // Without a layout no key is pressed, and the keyboard stays on the one it chose from the
        // settings' language.
        if (scene.layout) {
            pressUntil(*host, KeyAction::layout, [&] { return host->model().layout() == *scene.layout; });
        }
        if (scene.symbols) {
            pressUntil(*host, KeyAction::page, [&] { return host->model().symbols(); });
        }
    });
}

}  // namespace

CORVEL_RENDER_SCREEN("keyboard.letters", "On-screen keyboard, the language's layout",
                     [](RenderContext& ctx) { showKeyboard(ctx, {}); });

CORVEL_RENDER_SCREEN("keyboard.azerty", "On-screen keyboard, AZERTY",
                     [](RenderContext& ctx) { showKeyboard(ctx, {KeyboardLayout::azerty}); });

CORVEL_RENDER_SCREEN("keyboard.qwerty", "On-screen keyboard, QWERTY",
                     [](RenderContext& ctx) { showKeyboard(ctx, {KeyboardLayout::qwerty}); });

CORVEL_RENDER_SCREEN("keyboard.arabic", "On-screen keyboard, Arabic",
                     [](RenderContext& ctx) { showKeyboard(ctx, {KeyboardLayout::arabic}); });

CORVEL_RENDER_SCREEN("keyboard.symbols", "On-screen keyboard, symbols page", [](RenderContext& ctx) {
    showKeyboard(ctx, {std::nullopt, true});
});

CORVEL_RENDER_SCREEN("keyboard.numeric", "On-screen keyboard, numeric pad on a phone field", [](RenderContext& ctx) {
    showKeyboard(ctx, {std::nullopt, false, true});
});

CORVEL_RENDER_SCREEN("keyboard.dialog", "On-screen keyboard serving a text dialog", [](RenderContext& ctx) {
    showKeyboard(ctx, {std::nullopt, false, false, true});
});

}  // namespace corvel
