#pragma once

#include <QString>
#include <QVariant>
#include <vector>

namespace corvel {

// One entry of a settings drop-down: the stored value and its label.
struct SettingChoice {
    QVariant value;
    QString label;
};

class SettingChoices {
public:
    // The offered choices, plus the stored value at the end when it is none of them (a value written by an older
    // version or by hand), labelled storedLabel: the list never claims a value that is not the stored one.
    static std::vector<SettingChoice> withStored(std::vector<SettingChoice> offered, const QVariant& stored,
                                                 const QString& storedLabel);
    static int indexOf(const std::vector<SettingChoice>& choices, const QVariant& value);
};

}  // namespace corvel
