/*
 * Turns a list of choices into checkable buttons, with each button's index in m_choices serving as
 * its id in the group. A click uses the id to find the value to emit, and setCurrent goes the
 * other way, from value to index. The list is not changed after construction, so the ids stay
 * valid.
 */
#include "ui/screens/settings/segmented_choice.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPushButton>

#include "ui/controls/buttons.h"

namespace corvel {

SegmentedChoice::SegmentedChoice(std::vector<SettingChoice> choices, QWidget* parent)
    : QWidget(parent), m_choices(std::move(choices)), m_group(new QButtonGroup(this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_group->setExclusive(true);
    for (size_t i = 0; i < m_choices.size(); ++i) {
        QPushButton* button = Buttons::outlined(m_choices[i].label, this);
        button->setCheckable(true);
        button->setProperty("segment", true);
        m_group->addButton(button, static_cast<int>(i));
        row->addWidget(button);
    }
    // idClicked follows clicks only, not setChecked, which is why setCurrent stays silent.
    connect(m_group, &QButtonGroup::idClicked, this, [this](int id) { emit chosen(m_choices[size_t(id)].value); });
}

void SegmentedChoice::setCurrent(const QVariant& value) {
    const int index = SettingChoices::indexOf(m_choices, value);
    // An exclusive group refuses to uncheck its checked button, so exclusivity is lifted while
    // index -1 clears them all.
    m_group->setExclusive(false);
    for (QAbstractButton* button : m_group->buttons()) {
        button->setChecked(m_group->id(button) == index);
    }
    m_group->setExclusive(true);
}

QVariant SegmentedChoice::current() const {
    const int id = m_group->checkedId();
    return id < 0 ? QVariant() : m_choices[size_t(id)].value;
}

QPushButton* SegmentedChoice::button(int index) const {
    return static_cast<QPushButton*>(m_group->button(index));
}

}  // namespace corvel
