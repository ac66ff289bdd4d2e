/*
 * Builds a themed card whose heading is laid out by the constructor, so whatever add and
 * addDivider append later stands below it in the order of the calls.
 */
#include "ui/screens/settings/settings_section.h"

#include <QLabel>
#include <QVBoxLayout>

#include "ui/controls/shadow_caster.h"
#include "ui/theme/theme.h"

namespace corvel {

SettingsSection::SettingsSection(const QString& title, QWidget* parent) : QFrame(parent) {
    setProperty("card", true);
    ShadowCaster::attachCard(this);
    const Theme& theme = Theme::of(parent);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(theme.px(20), theme.px(16), theme.px(20), theme.px(12));
    m_layout->setSpacing(theme.px(4));
    auto* heading = new QLabel(title, this);
    heading->setProperty("role", "title");
    heading->setWordWrap(true);
    m_layout->addWidget(heading);
    m_layout->addSpacing(theme.px(6));
}

// The card takes the control over whatever parent it was made with, so Qt deletes it together with
// the card.
void SettingsSection::add(QWidget* control) {
    control->setParent(this);
    m_layout->addWidget(control);
}

void SettingsSection::addDivider() {
    auto* line = new QFrame(this);
    line->setProperty("divider", true);
    m_layout->addWidget(line);
}

}  // namespace corvel
