#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QTimer>
#include <optional>

#include "ui/keyboard/keyboard_look.h"
#include "ui/keyboard/keyboard_model.h"
#include "ui/keyboard/keyboard_settings.h"

class QPointerEvent;
class QWidget;

namespace corvel {

class KeyboardPanel;
class Navigator;
class SettingsController;

// The on-screen keyboard of one window. It watches every pointer release and focus change in the window, shows
// its panel over the bottom of its container (the window, or the navigator that holds the screens) for the
// focused text field, and types into that field through Qt's input method, so the field's own rules
// (validators, maximum length, change signals) apply as for typed text. While the panel is drawn, bottomInset()
// is its height: the owner of the container's layout keeps that room free. Its colours follow the theme
// installed for the container unless a look is set.
//
//     VirtualKeyboardHost::attachTo(navigator, KeyboardSettings::from(settings.state()))->follow(settings);
class VirtualKeyboardHost : public QObject {
    Q_OBJECT
public:
    // A widget carrying this property set to true encloses a focus scope (a dialog, a page); otherwise the
    // window is the scope. After Enter the keyboard follows the focus only within the served field's scope.
    // Routes of a navigator are scopes of their own.
    static constexpr const char* focusScopeProperty = "corvelFocusScope";

    // The panel is a child of container, placed along its bottom edge.
    VirtualKeyboardHost(QWidget* container, const KeyboardSettings& settings);
    // A host over the navigator's routes: its panel is the navigator's overlay, its height the navigator's
    // bottom inset. The navigator owns the host.
    static VirtualKeyboardHost* attachTo(Navigator& navigator, const KeyboardSettings& settings);
    ~VirtualKeyboardHost() override;

    void setSettings(const KeyboardSettings& settings);
    // Takes the workstation's settings now and at every change, for the host's life.
    void follow(SettingsController& settings);
    // Fixed colours instead of the theme's.
    void setLook(const KeyboardLook& look);

    const KeyboardModel& model() const { return m_model; }
    KeyboardPanel* panel() const { return m_panel.data(); }
    bool isShown() const { return m_model.drawn(); }
    // The room, in the container's pixels, that the panel covers at its bottom; 0 while it is not drawn.
    int bottomInset() const { return m_inset; }

    // The focused text field of this window that the keyboard can type into, if any.
    QWidget* focusedField() const;
    // Shows the keyboard for the focused field (as a qualifying tap would); hides it when there is none.
    void showForFocusedField();
    void hide();

signals:
    void bottomInsetChanged(int inset);
    void visibilityChanged(bool shown);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Release {
        QPoint position;  // in the container's coordinates
        bool touch = false;
        KeyboardMode mode = KeyboardMode::off;
    };

    void onPointerEvent(const QPointerEvent* event);
    void afterTap();
    void queueFocusCheck();
    void checkFocus();
    void onKey(const KeyboardKey& key);
    void onKeyLongPressed(const KeyboardKey& key);
    void followTheme();
    void show(QWidget* field);
    void refresh();
    void scrollIntoView(QWidget* field);
    std::optional<KeyboardField> fieldInfo(QWidget* field) const;
    void apply(QWidget* field, const TextEditCommand& command, int origin);
    void performInputAction(QWidget* field);
    int panelHeight() const;
    // The container and the panel both still exist (either can go first while a window closes).
    bool alive() const { return m_container && m_panel; }

    QPointer<QWidget> m_container;
    QPointer<KeyboardPanel> m_panel;
    KeyboardModel m_model;
    QTimer m_tapTimer;
    Release m_release;
    int m_inset = 0;
    bool m_shown = false;
    bool m_focusCheckQueued = false;
    bool m_lookFromTheme = true;
    quint64 m_enterGeneration = 0;
};

}  // namespace corvel
