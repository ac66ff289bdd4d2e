/*
 * Builds the scrolling column of a settings tab and keeps its controls in step with the saved
 * settings. A row helper makes the control, connects the user's action to a write, and registers a
 * step through onRefresh that sets the control from the current values. refresh() then replays the
 * steps in the order they were added. Data thus goes out through the writer and comes back through
 * refresh(), and the steps must not trigger the write again.
 */
#include "ui/screens/settings/settings_page.h"

#include <QComboBox>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "state/app_context.h"
#include "state/app_controller.h"
#include "state/settings_controller.h"
#include "ui/controls/choice_box.h"
#include "ui/screens/settings/setting_row.h"
#include "ui/screens/settings/settings_section.h"
#include "ui/screens/settings/toggle_switch.h"
#include "ui/theme/theme.h"

namespace corvel {

SettingsPage::SettingsPage(SettingsEnv env, QWidget* parent) : QScrollArea(parent), m_env(std::move(env)) {
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("settingsPageContent"));
    const Theme& theme = Theme::of(parent);
    auto* outer = new QHBoxLayout(content);
    outer->setContentsMargins(theme.px(16), theme.px(16), theme.px(16), theme.px(24));
    // Long lines are hard to read on a wide screen: the column stops at a comfortable width, centred.
    auto* column = new QWidget(content);
    column->setMaximumWidth(theme.px(860));
    m_column = new QVBoxLayout(column);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(theme.px(16));
    outer->addWidget(column, 1);
    // This stretch stays the last item, so a short page keeps its cards at the top; addToColumn
    // counts on it.
    m_column->addStretch(1);
    setWidget(content);
    viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
}

void SettingsPage::fillChoices(QComboBox* combo, const std::vector<SettingChoice>& choices, const QVariant& current,
                               bool currentOrFirst) {
    const QSignalBlocker blocker(combo);
    // The size is compared first, which also keeps the loop inside choices: both have the same
    // count whenever an index is read.
    bool same = combo->count() == static_cast<int>(choices.size());
    for (int i = 0; same && i < combo->count(); ++i) {
        same = combo->itemText(i) == choices[size_t(i)].label && combo->itemData(i) == choices[size_t(i)].value;
    }
    if (!same) {
        combo->clear();
        for (const SettingChoice& choice : choices) {
            combo->addItem(choice.label, choice.value);
        }
    }
    const int index = SettingChoices::indexOf(choices, current);
    // An unknown value gives index -1, which shows no selection; with currentOrFirst and three
    // choices it becomes 0, with no choices it stays -1.
    combo->setCurrentIndex(index < 0 && currentOrFirst && !choices.empty() ? 0 : index);
}

void SettingsPage::refresh() {
    for (const auto& step : m_refreshSteps) {
        step();
    }
}

QString SettingsPage::t(const QString& key, const TextParams& params) const {
    return texts().t(key, params);
}

S SettingsPage::texts() const {
    return S::of(this);
}

const AppSettings& SettingsPage::settings() const {
    return m_env.context->settings().state();
}

const AppState& SettingsPage::appState() const {
    return m_env.context->appController().state();
}

AppController& SettingsPage::controller() const {
    return m_env.context->appController();
}

SettingsSection* SettingsPage::addSection(const QString& titleKey) {
    auto* section = new SettingsSection(t(titleKey), this);
    addToColumn(section);
    return section;
}

void SettingsPage::addToColumn(QWidget* widget, Qt::Alignment alignment) {
    // Inserts just before the closing stretch: with two cards and the stretch the count is 3, so
    // the widget goes in at index 2.
    m_column->insertWidget(m_column->count() - 1, widget, 0, alignment);
}

// Runs the step once at once, so a control has its value as soon as it is made, then keeps it for
// later refreshes. What the step captures must live as long as the page.
void SettingsPage::onRefresh(std::function<void()> step) {
    step();
    m_refreshSteps.push_back(std::move(step));
}

SettingRow* SettingsPage::addRow(SettingsSection* section, const QString& title, const QString& help) {
    auto* row = new SettingRow(title, help, section);
    section->add(row);
    return row;
}

ToggleSwitch* SettingsPage::addSwitch(SettingsSection* section, const QString& titleKey, const QString& helpKey,
                                      SwitchValue value, std::function<AppSettings::Changes(bool)> changes,
                                      std::function<void(bool)> onToggle) {
    SettingRow* row = addRow(section, t(titleKey), helpKey.isEmpty() ? QString() : t(helpKey));
    auto* toggle = new ToggleSwitch(row);
    toggle->setAccessibleName(row->title());
    row->setTrailing(toggle);
    if (!onToggle) {
        // The writer is captured as a copy; changes is called only in this default, so a caller
        // giving its own onToggle does its own saving.
        onToggle = [writer = m_env.writer, changes](bool on) { writer.start(changes(on)); };
    }
    connect(toggle, &QAbstractButton::toggled, this, onToggle);
    onRefresh([this, toggle, value] {
        // setChecked emits toggled just as a tap does; unblocked, a refresh would run onToggle and
        // save the value it has just read.
        const QSignalBlocker blocker(toggle);
        toggle->setChecked(value(settings()));
    });
    return toggle;
}

QComboBox* SettingsPage::addChoice(SettingsSection* section, const QString& titleKey, const QString& helpKey,
                                   ChoiceList choices, ChoiceValue value,
                                   std::function<AppSettings::Changes(const QVariant&)> changes,
                                   std::function<void(const QVariant&)> onChoose) {
    SettingRow* row = addRow(section, t(titleKey), helpKey.isEmpty() ? QString() : t(helpKey));
    auto* combo = new ChoiceBox(row);
    combo->setAccessibleName(row->title());
    row->setTrailing(combo);
    if (!onChoose) {
        onChoose = [writer = m_env.writer, changes](const QVariant& chosen) { writer.start(changes(chosen)); };
    }
    // activated comes only from the user's choice, not from setCurrentIndex, so a refresh never
    // writes. The entry's stored value is passed on, not its label.
    connect(combo, &QComboBox::activated, this, [combo, onChoose](int index) { onChoose(combo->itemData(index)); });
    onRefresh([this, combo, choices, value] { fillChoices(combo, choices(settings()), value(settings())); });
    return combo;
}

}  // namespace corvel
