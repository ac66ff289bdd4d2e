/*
 * Shows one section under the given title with a single wrapped note; it binds no setting and
 * registers no refresh, so the page stays as it was built.
 */
#include "ui/screens/settings/placeholder_tab_page.h"

#include <QLabel>

#include "ui/screens/settings/settings_section.h"

namespace corvel {

PlaceholderTabPage::PlaceholderTabPage(SettingsEnv env, const QString& titleKey, QWidget* parent)
    : SettingsPage(std::move(env), parent) {
    auto* section = addSection(titleKey);
    auto* note = new QLabel(t(QStringLiteral("settings.page_pending")));
    note->setObjectName(QStringLiteral("pendingNote"));
    note->setProperty("role", "body");
    note->setWordWrap(true);
    section->add(note);
}

}  // namespace corvel
