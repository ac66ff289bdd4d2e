/*
 * Builds the page once, in the constructor, as two cards: the first holds the session timeout, the
 * credentials and rights texts, a note on the logs and the logout button, the second the product
 * and its support contact. Texts that depend on application state are rewritten by the callback
 * handed to onRefresh, while the about card keeps what it got at construction. Logging out runs as
 * a coroutine started from the button's click.
 */
#include "ui/screens/settings/security_tab_page.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include "core/spawn.h"
#include "state/app_context.h"
#include "state/app_controller.h"
#include "state/app_services.h"
#include "ui/controls/buttons.h"
#include "ui/screens/settings/account_tabs_model.h"
#include "ui/screens/settings/logout_flow.h"
#include "ui/screens/settings/setting_row.h"
#include "ui/screens/settings/settings_section.h"
#include "ui/theme/theme.h"

namespace corvel {

SecurityTabPage::SecurityTabPage(SettingsEnv env, QWidget* parent) : SettingsPage(std::move(env), parent) {
    auto* section = addSection(QStringLiteral("settings.tab_security"));
    // The three lambdas build the entries, read the current value and turn a picked value into a
    // change. The value travels as a 64-bit integer both ways, and the change names only
    // sessionTimeoutMinutes.
    addChoice(
        section, QStringLiteral("settings.session_timeout"), QStringLiteral("settings.session_timeout_help"),
        [this](const AppSettings& s) { return AccountTabsModel::lockChoices(s.sessionTimeoutMinutes(), texts()); },
        [](const AppSettings& s) { return QVariant(qlonglong(s.sessionTimeoutMinutes())); },
        [](const QVariant& v) { return AppSettings::Changes{.sessionTimeoutMinutes = v.toLongLong()}; })
        ->setObjectName(QStringLiteral("sessionTimeout"));
    SettingRow* credentials = addRow(section, t(QStringLiteral("settings.credentials")), QString());
    SettingRow* rights = addRow(section, t(QStringLiteral("settings.permissions")), QString());
    rights->setObjectName(QStringLiteral("rights"));
    // Both rows start with an empty help text, which SettingRow keeps hidden, so nothing shows
    // under their titles until this callback has run.
    onRefresh([this, credentials, rights] {
        credentials->setHelp(AccountTabsModel::credentialsText(appState(), texts()));
        const auto text = AccountTabsModel::rightsText(appState(), texts());
        // Without a rights text the whole row disappears, title included; the next line then
        // empties the help so that no earlier text stays behind in the hidden row.
        rights->setVisible(text.has_value());
        rights->setHelp(text.value_or(QString()));
    });
    auto* logs = new QLabel(t(QStringLiteral("settings.logs_note")));
    logs->setProperty("role", "caption");
    logs->setWordWrap(true);
    section->add(logs);
    auto* buttons = new QWidget();
    auto* layout = new QHBoxLayout(buttons);
    layout->setContentsMargins(0, Theme::of(this).px(8), 0, 0);
    QPushButton* logout = Buttons::filled(t(QStringLiteral("common.logout")));
    logout->setObjectName(QStringLiteral("logout"));
    layout->addWidget(logout);
    layout->addStretch(1);
    section->add(buttons);
    connect(logout, &QPushButton::clicked, this, [this] {
        // The page and the controller are passed as parameters, not captured: parameters are
        // copied into the coroutine's frame, while captures would die with the temporary lambda at
        // the first suspension.
        spawn(
            [](QPointer<QWidget> page, AppController* controller) -> QCoro::Task<void> {
                co_await LogoutFlow::run(page, controller, QStringLiteral("menu.logout_confirm"));
            }(this, &controller()),
            QStringLiteral("Logout"), this->env().context->services().logger());
    });

    auto* about = addSection(QStringLiteral("settings.about"));
    SettingRow* product = addRow(about, AccountTabsModel::aboutTitle(), t(QStringLiteral("settings.about_text")));
    product->setObjectName(QStringLiteral("about"));
    // Each line of the contact is kept left to right (a telephone number must not be reordered in Arabic).
    QStringList contact;
    for (const QString& line : AccountTabsModel::supportContact()) {
        // U+2066 opens a left-to-right isolate and U+2069 closes it; each line carries its own
        // pair.
        contact.append(QChar(0x2066) + line + QChar(0x2069));
    }
    SettingRow* support = addRow(about, t(QStringLiteral("support.label")), contact.join(QLatin1Char('\n')));
    support->setSelectable(true);
}

}  // namespace corvel
