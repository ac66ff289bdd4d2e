#pragma once

#include <QFrame>
#include <exception>
#include <functional>

class QLabel;
class QPushButton;

namespace corvel {

// A screen's error: a red-tinted box with an error icon, the message as selectable text and, when a close
// action is given, a cross that runs it. The message is a translation key or any error object (shown by the
// error rules of the text table).
class ErrorBanner : public QFrame {
    Q_OBJECT
public:
    explicit ErrorBanner(QWidget* parent = nullptr);

    void setErrorKey(const QString& key);
    void setError(const std::exception_ptr& error);
    void setCloseAction(std::function<void()> action);
    QString text() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyMetrics();

    QLabel* m_icon;
    QLabel* m_text;
    QPushButton* m_close;
    std::function<void()> m_closeAction;
};

}  // namespace corvel
