#pragma once

#include <QScrollArea>
#include <QVariant>
#include <functional>
#include <vector>

#include "l10n/s.h"
#include "state/app_settings.h"
#include "ui/screens/settings/setting_choices.h"
#include "ui/screens/settings/settings_env.h"

class QComboBox;
class QVBoxLayout;

namespace corvel {

class AppController;
class AppState;
class SettingRow;
class SettingsSection;
class ToggleSwitch;

// A page of the settings screen: a scrolling column of cards. Its controls are made once; refresh() sets each
// one from the current settings and application state (the screen calls it after every change), so a control
// follows a saved value at once and a field being typed keeps its text and focus. Each control writes its one
// field through the environment's save routine.
class SettingsPage : public QScrollArea {
    Q_OBJECT
public:
    SettingsPage(SettingsEnv env, QWidget* parent = nullptr);

    // Sets every control from the current values.
    void refresh();

    // Puts choices in the drop-down and selects current (the first entry when it is none of them, or nothing when
    // currentOrFirst is false). The entries are refilled only when they changed: a refresh brought by an unrelated
    // save (another setting, another document type) must not close or empty a list the cashier has open.
    static void fillChoices(QComboBox* combo, const std::vector<SettingChoice>& choices, const QVariant& current,
                            bool currentOrFirst = false);

protected:
    using SwitchValue = std::function<bool(const AppSettings&)>;
    using ChoiceList = std::function<std::vector<SettingChoice>(const AppSettings&)>;
    using ChoiceValue = std::function<QVariant(const AppSettings&)>;

    QString t(const QString& key, const TextParams& params = {}) const;
    S texts() const;
    const AppSettings& settings() const;
    const AppState& appState() const;
    AppController& controller() const;
    const SettingsEnv& env() const { return m_env; }

    SettingsSection* addSection(const QString& titleKey);
    // A widget that is not a card (the permissions page's header), in the column.
    void addToColumn(QWidget* widget, Qt::Alignment alignment = {});
    // Runs on every refresh.
    void onRefresh(std::function<void()> step);

    // A switch row; onToggle runs with the new value (the default writes changes(value) without waiting).
    ToggleSwitch* addSwitch(SettingsSection* section, const QString& titleKey, const QString& helpKey,
                            SwitchValue value, std::function<AppSettings::Changes(bool)> changes,
                            std::function<void(bool)> onToggle = {});
    // A drop-down row; choosing an entry runs onChoose with its value (the default writes changes(value)).
    QComboBox* addChoice(SettingsSection* section, const QString& titleKey, const QString& helpKey, ChoiceList choices,
                         ChoiceValue value, std::function<AppSettings::Changes(const QVariant&)> changes,
                         std::function<void(const QVariant&)> onChoose = {});
    SettingRow* addRow(SettingsSection* section, const QString& title, const QString& help);

private:
    SettingsEnv m_env;
    QVBoxLayout* m_column;
    std::vector<std::function<void()>> m_refreshSteps;
};

}  // namespace corvel
