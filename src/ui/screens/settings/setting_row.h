#pragma once

#include <QWidget>

#include "ui/controls/icon_set.h"

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace corvel {

// One entry of a settings card: a title, an optional help line (or several lines) under it, and the entry's
// control at the end of the line; further widgets go under the text.
class SettingRow : public QWidget {
    Q_OBJECT
public:
    SettingRow(const QString& title, const QString& help, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    void setHelp(const QString& help);
    QString title() const;
    QString help() const;
    // The control at the end of the line (the row takes it).
    void setTrailing(QWidget* control);
    // An icon before the texts, in the theme's secondary text colour.
    void setLeadingIcon(Icon icon);
    // A widget under the texts, stretched (the row takes it).
    void addBelow(QWidget* widget);
    // A small label over its value (the title is the label, the help line the value).
    void showAsLabelOverValue();
    // Lets the texts be selected and copied.
    void setSelectable(bool selectable);

protected:
    void changeEvent(QEvent* event) override;

private:
    // Texts start on the side the interface reads from, also when they are written in the other direction
    // (a Latin name in an Arabic interface).
    void alignTexts();

    QLabel* m_title;
    QLabel* m_help;
    QHBoxLayout* m_line;
    QVBoxLayout* m_texts;
};

}  // namespace corvel
