/*
 * Shows the connection in use as up to five rows, with buttons below them. The rows are made once,
 * empty; the refresh callback fills them from the model's entries and hides those left over, so no
 * row is built again on a change. The change button runs the logout flow as a spawned task that
 * may outlast the page.
 */
#include "ui/screens/settings/connection_tab_page.h"

#include <QHBoxLayout>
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

namespace corvel {

ConnectionTabPage::ConnectionTabPage(SettingsEnv env, QWidget* parent) : SettingsPage(std::move(env), parent) {
    auto* section = addSection(QStringLiteral("settings.tab_connection"));
    std::vector<SettingRow*> rows;
    for (int i = 0; i < 5; ++i) {
        SettingRow* row = addRow(section, QString(), QString());
        row->showAsLabelOverValue();
        row->setSelectable(true);
        rows.push_back(row);
    }
    // The row pointers are copied into the callback, since the vector ends with the constructor.
    // With three entries, rows 0 to 2 show and rows 3 and 4 hide.
    onRefresh([this, rows] {
        const auto entries = AccountTabsModel::connectionEntries(appState(), texts());
        for (size_t i = 0; i < rows.size(); ++i) {
            rows[i]->setVisible(i < entries.size());
            if (i < entries.size()) {
                rows[i]->setTitle(entries[i].label);
                rows[i]->setHelp(entries[i].value);
            }
        }
    });

    auto* buttons = new QWidget();
    auto* layout = new QHBoxLayout(buttons);
    layout->setContentsMargins(0, 0, 0, 0);
    // The parameter env was moved from and hides the method of that name, hence the call through
    // this.
    if (this->env().hooks.openDiagnostics) {
        QPushButton* test = Buttons::outlined(t(QStringLiteral("conn.test")));
        test->setObjectName(QStringLiteral("connectionTest"));
        layout->addWidget(test);
        connect(test, &QPushButton::clicked, this, [this] { this->env().hooks.openDiagnostics(this); });
    }
    QPushButton* change = Buttons::outlined(t(QStringLiteral("settings.change_connection")));
    change->setObjectName(QStringLiteral("changeConnection"));
    layout->addWidget(change);
    layout->addStretch(1);
    section->add(buttons);
    connect(change, &QPushButton::clicked, this, [this] {
        // The coroutine lambda captures nothing: its parameters are kept in the coroutine's frame,
        // while captures would end with the temporary lambda. QPointer turns null if the page goes
        // during the flow.
        spawn(
            [](QPointer<QWidget> page, AppController* controller) -> QCoro::Task<void> {
                co_await LogoutFlow::run(page, controller, QStringLiteral("settings.change_connection_confirm"));
            }(this, &controller()),
            QStringLiteral("Change of connection"), this->env().context->services().logger());
    });
}

}  // namespace corvel
