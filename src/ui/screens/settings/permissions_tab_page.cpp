/*
 * Builds a section with the page-wide controls, then one grid of switches for each permission
 * group, and ties the switches to the permission table held in the settings. A toggle derives a
 * new table from the current one and hands it to the settings writer. The way back goes through
 * the callbacks given to onRefresh, which put the stored values on the switches with their signals
 * blocked, so that showing a value is not taken for a user's change and saved again.
 */
#include "ui/screens/settings/permissions_tab_page.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "ui/controls/buttons.h"
#include "ui/controls/icon_buttons.h"
#include "ui/screens/settings/permissions_model.h"
#include "ui/screens/settings/setting_row.h"
#include "ui/screens/settings/settings_section.h"
#include "ui/screens/settings/toggle_switch.h"
#include "ui/theme/theme.h"

namespace corvel {

namespace {

QLabel* label(const QString& text, const char* role, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setProperty("role", role);
    l->setWordWrap(true);
    return l;
}

}  // namespace

PermissionsTabPage::PermissionsTabPage(SettingsEnv env, QWidget* parent) : SettingsPage(std::move(env), parent) {
    buildHeader();
    for (const PermissionsModel::Group& group : PermissionsModel::groups()) {
        buildGroup(group.titleKey, group.perms);
    }
}

// Callers derive the table from settings() at the moment of the click, not from a copy taken when
// the page was built; otherwise one switch would write back the old values of the others.
void PermissionsTabPage::saveTable(const PermissionTable& table) {
    env().writer.start({.permissions = table});
}

void PermissionsTabPage::buildHeader() {
    auto* section = addSection(QStringLiteral("settings.tab_permissions"));
    section->add(label(t(QStringLiteral("perm.help")), "body", section));
    // Created empty because the text depends on the current user and on the settings; the refresh
    // callback below fills it.
    QLabel* who = label(QString(), "caption", section);
    who->setObjectName(QStringLiteral("currentUser"));
    section->add(who);
    SettingRow* validation = addRow(section, t(QStringLiteral("perm.manager_validation")),
                                    t(QStringLiteral("perm.manager_validation_help")));
    auto* toggle = new ToggleSwitch();
    toggle->setObjectName(QStringLiteral("managerValidation"));
    toggle->setAccessibleName(validation->title());
    validation->setTrailing(toggle);
    connect(toggle, &QAbstractButton::toggled, this,
            [this](bool on) { saveTable(settings().permissions().withValidation(on)); });
    QPushButton* reset = Buttons::text(t(QStringLiteral("perm.reset")));
    reset->setObjectName(QStringLiteral("permissionsReset"));
    IconButtons::setIcon(reset, Icon::Restart);
    auto* resetLine = new QWidget();
    auto* resetLayout = new QHBoxLayout(resetLine);
    resetLayout->setContentsMargins(0, 0, 0, 0);
    resetLayout->addStretch(1);
    resetLayout->addWidget(reset);
    section->add(resetLine);
    connect(reset, &QPushButton::clicked, this, [this] { saveTable(settings().permissions().reset()); });
    onRefresh([this, who, toggle] {
        who->setText(PermissionsModel::currentUserLine(appState(), texts()) + QLatin1Char('\n') +
                     PermissionsModel::validationNote(appState(), texts()));
        // setChecked() emits toggled when the value differs, which would start a save from inside
        // a refresh. The blocker holds until the callback returns.
        const QSignalBlocker blocker(toggle);
        toggle->setChecked(settings().permissions().managerValidation());
    });
}

// Lays the group out in three columns: action, basic, advanced. Row 0 has the headings and row 1
// the divider, so actions start at row 2 and the third one sits in row 4.
void PermissionsTabPage::buildGroup(const char* titleKey, const std::vector<Perm>& perms) {
    auto* section = addSection(QString::fromLatin1(titleKey));
    const Theme& theme = Theme::of(this);
    auto* grid = new QWidget();
    auto* layout = new QGridLayout(grid);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setHorizontalSpacing(0);
    layout->setVerticalSpacing(theme.px(6));
    const int column = theme.px(110);
    layout->setColumnMinimumWidth(1, column);
    layout->setColumnMinimumWidth(2, column);
    // Spare width goes to the action names. Each group has its own grid, so equal minimum widths
    // and no stretch on the switch columns help them line up from one group to the next.
    layout->setColumnStretch(0, 1);
    layout->addWidget(label(t(QStringLiteral("perm.function")), "caption", grid), 0, 0);
    QLabel* basic = label(t(QStringLiteral("perm.basic")), "caption", grid);
    QLabel* advanced = label(t(QStringLiteral("perm.advanced")), "caption", grid);
    basic->setAlignment(Qt::AlignCenter);
    advanced->setAlignment(Qt::AlignCenter);
    layout->addWidget(basic, 0, 1);
    layout->addWidget(advanced, 0, 2);
    auto* divider = new QFrame(grid);
    divider->setProperty("divider", true);
    layout->addWidget(divider, 1, 0, 1, 3);
    int row = 2;
    for (const Perm perm : perms) {
        layout->addWidget(label(t(PermInfo::labelKey(perm)), "body", grid), row, 0);
        // Basic comes first, so the keyboard focus, which follows creation order by default, moves
        // along a row from left column to right.
        for (const bool isAdvanced : {false, true}) {
            auto* toggle = new ToggleSwitch(grid);
            // The length is passed with the pointer, so the conversion does not depend on a
            // terminating zero.
            const QString key = QString::fromLatin1(PermInfo::key(perm).data(), qsizetype(PermInfo::key(perm).size()));
            toggle->setObjectName((isAdvanced ? QStringLiteral("advanced_") : QStringLiteral("basic_")) + key);
            // The switch has no text of its own, so its accessible name joins the action and the
            // column heading.
            toggle->setAccessibleName(t(PermInfo::labelKey(perm)) + QStringLiteral(" — ") +
                                      t(isAdvanced ? QStringLiteral("perm.advanced") : QStringLiteral("perm.basic")));
            layout->addWidget(toggle, row, isAdvanced ? 2 : 1, Qt::AlignCenter);
            // The permission and the column are captured by value because the loop variables are
            // gone when the switch is used.
            connect(toggle, &QAbstractButton::toggled, this, [this, perm, isAdvanced](bool on) {
                saveTable(settings().permissions().set(perm, isAdvanced, on));
            });
            // One callback per switch: a group of four actions registers eight.
            onRefresh([this, toggle, perm, isAdvanced] {
                const QSignalBlocker blocker(toggle);
                toggle->setChecked(settings().permissions().allows(perm, isAdvanced));
            });
        }
        ++row;
    }
    section->add(grid);
}

}  // namespace corvel
