/*
 * Finds a value in a list of choices and completes a list that lacks the stored value.
 */
#include "ui/screens/settings/setting_choices.h"

namespace corvel {

std::vector<SettingChoice> SettingChoices::withStored(std::vector<SettingChoice> offered, const QVariant& stored,
                                                      const QString& storedLabel) {
    // With 5 and 10 offered, a stored 7 is appended third; a stored 10 changes nothing.
    if (indexOf(offered, stored) < 0) {
        offered.push_back({stored, storedLabel});
    }
    return offered;
}

int SettingChoices::indexOf(const std::vector<SettingChoice>& choices, const QVariant& value) {
    for (size_t i = 0; i < choices.size(); ++i) {
        if (choices[i].value == value) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

}  // namespace corvel
