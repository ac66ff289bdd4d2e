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

    // Where the chip sits in its area when a finger needs more room than the chip shows (touch mode): the area grows
    // from that side, so that a chip set in a corner stays in it.
    void setAnchor(Qt::Alignment anchor) { m_anchor = anchor; }

    bool revealed() const { return m_revealed; }
    bool hideTimerActive() const { return m_hide.isActive(); }
    void hideNow();
    QSize sizeHint() const override;
    // The drawn chip, which a finger's area around it may exceed (touch mode).
    QSize chipSize() const;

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
    // The drawn chip, within the widget.
    QRect chipRect() const;

    AppContext& m_app;
    TextBuilder m_text;
    QString m_showKey;
    QString m_hideKey;
    bool m_compact;
    Qt::Alignment m_anchor = Qt::AlignCenter;
    bool m_revealed = false;
    bool m_asking = false;
    QTimer m_hide;
};

}  // namespace corvel
