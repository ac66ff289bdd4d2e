#pragma once

#include <QFrame>

class QLabel;
class QPushButton;

namespace corvel {

// The strip along the top of the window while its close waits: what it waits for, and the button that calls the
// close off.
class PendingCloseBanner : public QFrame {
    Q_OBJECT
public:
    explicit PendingCloseBanner(QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const;
    QPushButton* cancelButton() const { return m_cancel; }

signals:
    void cancelRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyMetrics();

    QLabel* m_icon;
    QLabel* m_text;
    QPushButton* m_cancel;
};

}  // namespace corvel
