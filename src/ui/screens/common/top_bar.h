#pragma once

#include <QFrame>

class QHBoxLayout;
class QLabel;

namespace corvel {

// The title bar of a full-page screen: an optional leading widget (a back button), the title, then the actions
// at the end side.
class TopBar : public QFrame {
    Q_OBJECT
public:
    explicit TopBar(const QString& title, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QString title() const;
    QLabel* titleLabel() const { return m_title; }
    void setLeading(QWidget* widget);
    void addAction(QWidget* widget);
    // Removes and deletes the actions (before they are added again for a new state).
    void clearActions();

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyMetrics();

    QHBoxLayout* m_row;
    QHBoxLayout* m_actions;
    QLabel* m_title;
};

}  // namespace corvel
