#include "ui/keyboard/virtual_keyboard_host.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPointingDevice>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QTextEdit>
#include <QTouchEvent>
#include <QWindow>
#include <algorithm>
#include <cmath>

#include "state/settings_controller.h"
#include "ui/controls/navigator.h"
#include "ui/keyboard/keyboard_panel.h"
#include "ui/theme/theme.h"

namespace corvel {

namespace {

bool isEditable(const QWidget* widget) {
    return widget->isVisible() && widget->isEnabled() && widget->testAttribute(Qt::WA_InputMethodEnabled) &&
           widget->inputMethodQuery(Qt::ImEnabled).toBool() && !widget->inputMethodQuery(Qt::ImReadOnly).toBool();
}

// A widget marked as a scope, else the navigator's route (page or dialog) that holds the widget, else its window.
QWidget* scopeOf(QWidget* widget) {
    for (QWidget* parent = widget->parentWidget(); parent; parent = parent->parentWidget()) {
        if (parent->property(VirtualKeyboardHost::focusScopeProperty).toBool() || parent->isWindow() ||
            qobject_cast<Navigator*>(parent->parentWidget())) {
            return parent;
        }
    }
    return widget->window();
}

// Fingers, pens and erasers; a mouse or a touchpad is not.
bool isTouchPointer(const QPointerEvent* event) {
    const QPointingDevice* device = event->pointingDevice();
    if (!device) {
        return false;
    }
    switch (device->type()) {
        case QInputDevice::DeviceType::TouchScreen:
        case QInputDevice::DeviceType::Stylus:
        case QInputDevice::DeviceType::Airbrush:
            return true;
        default:
            break;
    }
    const QPointingDevice::PointerType pointer = device->pointerType();
    return pointer == QPointingDevice::PointerType::Pen || pointer == QPointingDevice::PointerType::Eraser;
}

bool isPress(QEvent::Type type) {
    return type == QEvent::MouseButtonPress || type == QEvent::TouchBegin || type == QEvent::TabletPress;
}

bool isRelease(QEvent::Type type) {
    return type == QEvent::MouseButtonRelease || type == QEvent::TouchEnd || type == QEvent::TouchCancel ||
           type == QEvent::TabletRelease;
}

}  // namespace

VirtualKeyboardHost::VirtualKeyboardHost(QWidget* container, const KeyboardSettings& settings)
    : QObject(container), m_container(container), m_model(settings) {
    m_panel = new KeyboardPanel(container);
    m_panel->setObjectName(QStringLiteral("virtualKeyboardPanel"));
    m_panel->hide();
    m_panel->setScale(settings.scale);
    m_panel->setLanguage(settings.language);
    followTheme();
    connect(m_panel, &KeyboardPanel::keyPressed, this, &VirtualKeyboardHost::onKey);
    connect(m_panel, &KeyboardPanel::keyLongPressed, this, &VirtualKeyboardHost::onKeyLongPressed);

    m_tapTimer.setSingleShot(true);
    m_tapTimer.setInterval(KeyboardModel::tapDelayMs);
    connect(&m_tapTimer, &QTimer::timeout, this, &VirtualKeyboardHost::afterTap);

    QCoreApplication::instance()->installEventFilter(this);
    if (auto* application = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        connect(application, &QApplication::focusChanged, this, &VirtualKeyboardHost::queueFocusCheck);
    }
}

VirtualKeyboardHost::~VirtualKeyboardHost() {
    m_tapTimer.stop();
    if (QCoreApplication::instance()) {
        QCoreApplication::instance()->removeEventFilter(this);
    }
    // The panel goes with the host, also when the container stays.
    delete m_panel.data();
}

void VirtualKeyboardHost::setSettings(const KeyboardSettings& settings) {
    if (!alive() || settings == m_model.settings()) {
        return;
    }
    m_model.setSettings(settings);
    m_panel->setScale(settings.scale);
    m_panel->setLanguage(settings.language);
    refresh();
}

void VirtualKeyboardHost::follow(SettingsController& settings) {
    settings.listen(
        this, [this](const AppSettings*, const AppSettings& next) { setSettings(KeyboardSettings::from(next)); }, true);
}

void VirtualKeyboardHost::setLook(const KeyboardLook& look) {
    m_lookFromTheme = false;
    if (m_panel) {
        m_panel->setLook(look);
    }
}

void VirtualKeyboardHost::followTheme() {
    if (m_lookFromTheme && alive()) {
        m_panel->setLook(KeyboardLook::fromScheme(Theme::of(m_container).scheme));
    }
}

VirtualKeyboardHost* VirtualKeyboardHost::attachTo(Navigator& navigator, const KeyboardSettings& settings) {
    auto* host = new VirtualKeyboardHost(&navigator, settings);
    navigator.addOverlay(host->panel());
    connect(host, &VirtualKeyboardHost::bottomInsetChanged, &navigator, &Navigator::setBottomInset);
    return host;
}

QWidget* VirtualKeyboardHost::focusedField() const {
    if (!alive()) {
        return nullptr;
    }
    // The window's focus widget, also while another window (a customer display) is the active one.
    for (QWidget* widget = m_container->window()->focusWidget(); widget; widget = widget->parentWidget()) {
        if (widget->window() != m_container->window()) {
            return nullptr;
        }
        if (isEditable(widget)) {
            return widget;
        }
        if (widget->isWindow()) {
            break;
        }
    }
    return nullptr;
}

void VirtualKeyboardHost::showForFocusedField() {
    if (QWidget* field = focusedField()) {
        show(field);
    } else {
        hide();
    }
}

void VirtualKeyboardHost::hide() {
    m_model.hide();
    refresh();
}

bool VirtualKeyboardHost::eventFilter(QObject* watched, QEvent* event) {
    if (!alive()) {
        return false;
    }
    const QEvent::Type type = event->type();
    if (isPress(type) || isRelease(type)) {
        // Pointer events are watched where they enter the window and where they reach a widget: events made
        // by a program may skip the window.
        bool ours = false;
        if (auto* window = qobject_cast<QWindow*>(watched)) {
            ours = m_container && window == m_container->window()->windowHandle();
        } else if (auto* widget = qobject_cast<QWidget*>(watched)) {
            ours = m_container && widget->window() == m_container->window();
        } else {
            return false;
        }
        if (ours) {
            onPointerEvent(static_cast<QPointerEvent*>(event));
        } else if (isRelease(type) && !m_tapTimer.isActive()) {
            // The pointer went down here and came up in a pop-up: no tap of ours is coming.
            m_model.cancelTap();
        }
    } else if (watched == m_container) {
        if (type == QEvent::Resize) {
            refresh();
        } else if (type == QEvent::StyleChange || type == QEvent::PaletteChange) {
            // A new theme was installed.
            followTheme();
        } else if (type == QEvent::ChildAdded && m_panel->isVisible()) {
            // A page or dialog added later must not cover the keyboard.
            m_panel->raise();
        }
    }
    return false;
}

void VirtualKeyboardHost::onPointerEvent(const QPointerEvent* event) {
    if (event->points().isEmpty()) {
        // A touch cancelled without its points: no release to judge, and no tap left pending either.
        if (isRelease(event->type()) && !m_tapTimer.isActive()) {
            m_model.cancelTap();
        }
        return;
    }
    const QPoint position = m_container->mapFromGlobal(event->points().constFirst().globalPosition().toPoint());
    // Keys are not taps: Enter may move the focus, and the keyboard must follow it (or hide) at once rather
    // than wait for a tap's evaluation that would change nothing.
    if (m_panel->isVisible() && m_panel->geometry().contains(position)) {
        return;
    }
    const KeyboardMode mode = m_model.settings().mode();
    if (isPress(event->type())) {
        // Until the release is evaluated, the focus moves of this press belong to the tap.
        m_model.pointerPressed(mode);
        return;
    }
    if (m_model.pointerReleased(mode)) {
        m_release = {position, isTouchPointer(event), mode};
        m_tapTimer.start();
    }
}

void VirtualKeyboardHost::afterTap() {
    if (!alive()) {
        return;
    }
    TapFacts facts;
    facts.mode = m_release.mode;
    facts.touch = m_release.touch;
    facts.onPanel = m_panel->isVisible() && m_panel->geometry().contains(m_release.position);
    QWidget* field = focusedField();
    facts.hasField = field != nullptr;
    if (field) {
        const int margin = static_cast<int>(std::lround(KeyboardModel::tapMargin * m_model.settings().scale));
        const QRect rect(m_container->mapFromGlobal(field->mapToGlobal(QPoint(0, 0))), field->size());
        facts.onField = rect.adjusted(-margin, -margin, margin, margin).contains(m_release.position);
    }
    switch (m_model.afterTap(facts)) {
        case TapOutcome::show:
            show(field);
            break;
        case TapOutcome::hide:
            hide();
            break;
        case TapOutcome::none:
            break;
    }
}

void VirtualKeyboardHost::queueFocusCheck() {
    // Qt moves the focus for a press before anyone sees the press: the change is judged once the event that
    // caused it has been handled, when a press has marked its tap as pending.
    if (m_focusCheckQueued) {
        return;
    }
    m_focusCheckQueued = true;
    QMetaObject::invokeMethod(this, &VirtualKeyboardHost::checkFocus, Qt::QueuedConnection);
}

void VirtualKeyboardHost::checkFocus() {
    m_focusCheckQueued = false;
    if (!alive()) {
        return;
    }
    QWidget* field = focusedField();
    QWidget* node = field ? field : m_container->window()->focusWidget();
    const FocusOutcome outcome = m_model.focusChanged(node, node ? scopeOf(node) : nullptr, field != nullptr);
    if (outcome != FocusOutcome::ignored) {
        refresh();
    }
}

void VirtualKeyboardHost::show(QWidget* field) {
    m_model.show(field, scopeOf(field));
    refresh();
    // Once the window has laid out above the keyboard.
    QTimer::singleShot(0, this, [this, target = QPointer<QWidget>(field)] {
        if (target && m_model.drawn()) {
            scrollIntoView(target);
        }
    });
}

void VirtualKeyboardHost::onKey(const KeyboardKey& key) {
    QWidget* field = focusedField();
    const std::optional<KeyboardField> info = fieldInfo(field);
    const KeyEffect effect = m_model.press(key, info);
    if (field && !effect.edit.isNone()) {
        apply(field, effect.edit, info->origin);
    }
    if (field && effect.performInputAction) {
        performInputAction(field);
    }
    refresh();
}

void VirtualKeyboardHost::onKeyLongPressed(const KeyboardKey& key) {
    m_model.longPress(key);
    refresh();
}

std::optional<KeyboardField> VirtualKeyboardHost::fieldInfo(QWidget* field) const {
    if (!field) {
        return std::nullopt;
    }
    KeyboardField info;
    info.node = field;
    info.scope = scopeOf(field);
    const QVariant cursor = field->inputMethodQuery(Qt::ImCursorPosition);
    const QVariant anchor = field->inputMethodQuery(Qt::ImAnchorPosition);
    const QVariant before = field->inputMethodQuery(Qt::ImTextBeforeCursor);
    const QVariant after = field->inputMethodQuery(Qt::ImTextAfterCursor);
    if (cursor.isValid() && before.isValid() && after.isValid()) {
        // The text on both sides of the caret reaches across paragraphs, where the surrounding text of a
        // multi-line field stops at its own paragraph.
        const QString head = before.toString();
        info.state.text = head + after.toString();
        info.state.extent = static_cast<int>(head.size());
        info.origin = cursor.toInt() - info.state.extent;
        info.state.base = anchor.isValid() ? anchor.toInt() - info.origin : info.state.extent;
    } else {
        info.state.text = field->inputMethodQuery(Qt::ImSurroundingText).toString();
        if (cursor.isValid()) {
            info.state.extent = cursor.toInt();
            info.state.base = anchor.isValid() ? anchor.toInt() : info.state.extent;
        }
    }
    const auto hints = Qt::InputMethodHints(field->inputMethodQuery(Qt::ImHints).toInt());
    info.numeric = hints & (Qt::ImhDigitsOnly | Qt::ImhFormattedNumbersOnly | Qt::ImhDialableCharactersOnly);
    info.singleLine =
        !(hints & Qt::ImhMultiLine) && !qobject_cast<QTextEdit*>(field) && !qobject_cast<QPlainTextEdit*>(field);
    return info;
}

void VirtualKeyboardHost::apply(QWidget* field, const TextEditCommand& command, int origin) {
    using Attribute = QInputMethodEvent::Attribute;
    if (command.kind == TextEditCommand::Kind::moveCaret) {
        QInputMethodEvent move(QString(), {Attribute(QInputMethodEvent::Selection, origin + command.caret, 0)});
        QCoreApplication::sendEvent(field, &move);
        return;
    }
    // The caret goes to the end of the range first, so the replacement is counted from a known place whatever
    // the field had selected.
    const QPointer<QWidget> guard(field);
    QInputMethodEvent place(QString(), {Attribute(QInputMethodEvent::Selection, origin + command.end, 0)});
    QCoreApplication::sendEvent(field, &place);
    if (!guard) {
        return;
    }
    QInputMethodEvent commit;
    commit.setCommitString(command.inserted, command.start - command.end, command.end - command.start);
    QCoreApplication::sendEvent(field, &commit);
}

void VirtualKeyboardHost::performInputAction(QWidget* field) {
    m_model.setEnterInProgress(true);
    const quint64 generation = ++m_enterGeneration;
    const QPointer<QWidget> guard(field);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QCoreApplication::sendEvent(field, &press);
    if (guard) {
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QCoreApplication::sendEvent(field, &release);
    }
    // Posted after any focus check the Enter caused, so that check still sees the Enter.
    QMetaObject::invokeMethod(
        this,
        [this, generation] {
            if (generation == m_enterGeneration) {
                m_model.setEnterInProgress(false);
            }
        },
        Qt::QueuedConnection);
}

int VirtualKeyboardHost::panelHeight() const {
    const double scale = m_model.settings().scale > 0 ? m_model.settings().scale : 1.0;
    return static_cast<int>(std::lround(KeyboardModel::panelHeight(m_container->height() / scale) * scale));
}

void VirtualKeyboardHost::refresh() {
    if (!alive()) {
        return;
    }
    const bool drawn = m_model.drawn();
    const std::optional<KeyboardField> field = fieldInfo(focusedField());
    m_panel->setRows(m_model.rows(field), KeyboardModel::padMaxWidth(m_model.showsNumericPad(field)));
    const int inset = drawn ? panelHeight() : 0;
    if (drawn) {
        m_panel->setGeometry(0, m_container->height() - inset, m_container->width(), inset);
        m_panel->show();
        m_panel->raise();
    } else {
        m_panel->hide();
    }
    if (inset != m_inset) {
        m_inset = inset;
        emit bottomInsetChanged(inset);
    }
    if (drawn != m_shown) {
        m_shown = drawn;
        emit visibilityChanged(drawn);
    }
}

void VirtualKeyboardHost::scrollIntoView(QWidget* field) {
    for (QWidget* parent = field->parentWidget(); parent && parent != m_container; parent = parent->parentWidget()) {
        auto* area = qobject_cast<QAbstractScrollArea*>(parent);
        if (!area || !area->viewport()->isAncestorOf(field)) {
            continue;
        }
        QWidget* viewport = area->viewport();
        const QRect rect(field->mapTo(viewport, QPoint(0, 0)), field->size());
        int visibleHeight = viewport->height();
        if (m_panel->isVisible()) {
            // When nothing keeps the room free, the part of the viewport under the panel does not count.
            const int viewportTop = m_container->mapFromGlobal(viewport->mapToGlobal(QPoint(0, 0))).y();
            visibleHeight = std::clamp(m_panel->y() - viewportTop, 0, viewport->height());
        }
        QScrollBar* bar = area->verticalScrollBar();
        const int offset = static_cast<int>(
            std::lround(KeyboardModel::scrollAlignment * static_cast<double>(visibleHeight - rect.height())));
        const int target = std::clamp(bar->value() + rect.top() - offset, bar->minimum(), bar->maximum());
        if (target != bar->value()) {
            auto* animation = new QPropertyAnimation(bar, "value", bar);
            animation->setDuration(KeyboardModel::scrollDurationMs);
            animation->setEndValue(target);
            animation->start(QAbstractAnimation::DeleteWhenStopped);
        }
        return;
    }
}

}  // namespace corvel
