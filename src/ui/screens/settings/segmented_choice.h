#pragma once

#include <QWidget>
#include <vector>

#include "ui/screens/settings/setting_choices.h"

class QButtonGroup;
class QPushButton;

namespace corvel {

// A row of joined buttons of which one is chosen.
class SegmentedChoice : public QWidget {
    Q_OBJECT
public:
    SegmentedChoice(std::vector<SettingChoice> choices, QWidget* parent = nullptr);

    // Marks the entry with value (none when no entry has it) without emitting chosen.
    void setCurrent(const QVariant& value);
    QVariant current() const;
    QPushButton* button(int index) const;

signals:
    void chosen(const QVariant& value);

private:
    std::vector<SettingChoice> m_choices;
    QButtonGroup* m_group;
};

}  // namespace corvel
