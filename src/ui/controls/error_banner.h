#pragma once

#include <QFrame>
#include <exception>
#include <functional>

class QLabel;
class QPushButton;

namespace corvel {

// A screen's error: a red-tinted box with an error icon, the message as selectable text and, when a close
// action is given, a cross that runs it. The message is a translation key or any error object (shown by the
// error rules of the text table). In a part that scrolls, it is brought whole into view as it shows (InView).
class ErrorBanner : public QFrame {
    Q_OBJECT
public:
    explicit ErrorBanner(QWidget* parent = nullptr);

    void setErrorKey(const QString& key);
    void setError(const std::exception_ptr& error);
    void setCloseAction(std::function<void()> action);
    // Keeps the room of lines of text in the layout while hidden and shown, so that showing an error moves nothing
    // below it (the keys of a keypad under the finger). A longer text still grows the banner.
    void reserveLines(int lines);
    // The height of lines of wrapped text in font, whatever their script (an Arabic line stands taller than a
    // Latin one of the same size, through the fallback font).
    static int linesHeight(const QFont& font, int lines);
    QString text() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void applyMetrics();
    void setText(const QString& text);

    QLabel* m_icon;
    QLabel* m_text;
    QPushButton* m_close;
    std::function<void()> m_closeAction;
    int m_reservedLines = 0;
};

}  // namespace corvel
