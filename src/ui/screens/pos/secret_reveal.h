#pragma once

#include <QAbstractButton>
#include <QTimer>
#include <functional>

namespace corvel {

class AppContext;

// A small eye chip that shows a figure only to a user allowed to see costs (or after a manager's validation), for
// 8 seconds. It takes no room while the setting show_cost is off, and never takes the keyboard focus, so that
// the sale screen's search field keeps it.
class SecretReveal : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kRevealMs = 8000;
    using TextBuilder = std::function<QString(const QWidget* context)>;

    SecretReveal(AppContext& app, TextBuilder text, QString showKey, QString hideKey, bool compact,
                 QWidget* parent = nullptr);

    bool revealed() const { return m_revealed; }
    bool hideTimerActive() const { return m_hide.isActive(); }
    void hideNow();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    // Whether the chip has something to show besides the setting (a bootstrap, a cart).
    virtual bool hasContent() const { return true; }
    // Shows or hides the chip by the setting and the content.
    void updateShown();

private:
    void tapped();
    void reveal();
    QString currentText() const;

    AppContext& m_app;
    TextBuilder m_text;
    QString m_showKey;
    QString m_hideKey;
    bool m_compact;
    bool m_revealed = false;
    bool m_asking = false;
    QTimer m_hide;
};

}  // namespace corvel
