/*
 * Shows the languages in a popup menu under an icon button and saves the one picked. A click runs
 * openMenu(), which reads the current language from the settings and passes the picked code to
 * choose(). The button keeps no language of its own, so the mark in the menu follows the stored
 * setting each time it opens.
 */
#include "ui/screens/common/language_menu.h"

#include <QActionGroup>
#include <QEvent>
#include <QMenu>

#include "l10n/tr_context.h"
#include "state/app_context.h"
#include "state/settings_controller.h"
#include "ui/controls/icon_buttons.h"
#include "ui/controls/icon_set.h"
#include "ui/screens/common/screen_tasks.h"
#include "ui/theme/theme.h"

namespace corvel {

LanguageMenu::LanguageMenu(AppContext& context, QWidget* parent) : QPushButton(parent), m_context(context) {
    setProperty("kind", QStringLiteral("icon"));
    setAutoDefault(false);
    setCursor(Qt::PointingHandCursor);
    applyLook();
    connect(this, &QPushButton::clicked, this, &LanguageMenu::openMenu);
}

const std::vector<std::pair<QString, QString>>& LanguageMenu::entries() {
    static const std::vector<std::pair<QString, QString>> list{
        {QStringLiteral("fr"), QStringLiteral("Français")},
        {QStringLiteral("ar"), QStringLiteral("العربية")},
        {QStringLiteral("en"), QStringLiteral("English")},
    };
    return list;
}

void LanguageMenu::choose(const QString& code) {
    AppSettings::Changes changes;
    changes.language = code;
    SettingsController& settings = m_context.settings();
    startScreenTask(m_context, discard(settings.save(settings.state().copyWith(changes))), QStringLiteral("language"));
}

void LanguageMenu::openMenu() {
    QMenu menu(this);
    const Theme& theme = Theme::of(this);
    // A style sheet's min-height leaves out the padding, hence 48 less 16 units: 32px where one
    // unit is one pixel.
    menu.setStyleSheet(QStringLiteral("QMenu::item { min-height: %1px; }").arg(theme.px(48) - theme.px(16)));
    // An action group is exclusive by default, so one entry at most is marked. Its parent is the
    // menu on the stack, and it goes away with it.
    auto* group = new QActionGroup(&menu);
    const QString current = m_context.settings().state().language();
    for (const auto& [code, label] : entries()) {
        QAction* action = menu.addAction(label);
        action->setCheckable(true);
        action->setChecked(code == current);
        action->setData(code);
        group->addAction(action);
    }
    // exec() blocks until the menu closes and gives null when it is dismissed, in which case
    // nothing is saved.
    QAction* chosen = menu.exec(mapToGlobal(QPoint(0, height())));
    if (chosen != nullptr) {
        choose(chosen->data().toString());
    }
}

void LanguageMenu::changeEvent(QEvent* event) {
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::StyleChange) {
        applyLook();
    }
}

void LanguageMenu::applyLook() {
    const QString tip = TrContext::tr(this, QStringLiteral("settings.language"));
    setToolTip(tip);
    setAccessibleName(tip);
    IconButtons::setIcon(this, Icon::Translate);
}

}  // namespace corvel
