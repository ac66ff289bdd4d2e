/*
 * Keeps the fixed table of the settings tabs and picks from it, either one row by its tab or the
 * rows on offer in table order.
 */
#include "ui/screens/settings/settings_tabs.h"

namespace corvel {

const std::array<SettingsTabs::Info, 9>& SettingsTabs::all() {
    static const std::array<Info, 9> tabs = {{
        {SettingsTab::connection, "settings.tab_connection", Icon::Cloud, false},
        {SettingsTab::pos, "settings.tab_pos", Icon::PointOfSale, false},
        {SettingsTab::printing, "settings.tab_printing", Icon::Printer, true},
        {SettingsTab::labels, "settings.tab_labels", Icon::Tag, true},
        {SettingsTab::interface, "settings.tab_interface", Icon::Palette, false},
        {SettingsTab::screens, "settings.tab_screens", Icon::Monitor, false},
        {SettingsTab::database, "settings.tab_database", Icon::Database, false},
        {SettingsTab::permissions, "settings.tab_permissions", Icon::Admin, true},
        {SettingsTab::security, "settings.tab_security", Icon::Shield, false},
    }};
    return tabs;
}

// The enum's number is the index, so the rows must stand in the order of SettingsTab; a row out of
// place would give another tab's label and icon.
const SettingsTabs::Info& SettingsTabs::info(SettingsTab tab) {
    return all()[static_cast<size_t>(tab)];
}

std::vector<SettingsTab> SettingsTabs::shown(bool configLoaded) {
    std::vector<SettingsTab> tabs;
    for (const Info& info : all()) {
        // Without a loaded point of sale printing, labels and permissions drop out: 9 - 3 = 6.
        if (configLoaded || !info.needsConfig) {
            tabs.push_back(info.tab);
        }
    }
    return tabs;
}

}  // namespace corvel
