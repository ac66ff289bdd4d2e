#pragma once

#include <QFrame>

class QLabel;
class QVBoxLayout;

namespace corvel {

// The titled card of every settings page: the title, then the controls stretched to the card's width.
class SettingsSection : public QFrame {
    Q_OBJECT
public:
    explicit SettingsSection(const QString& title, QWidget* parent = nullptr);

    void add(QWidget* control);
    // A thin line between two entries.
    void addDivider();

private:
    QVBoxLayout* m_layout;
};

}  // namespace corvel
