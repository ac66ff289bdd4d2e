#pragma once

#include <QElapsedTimer>
#include <QRectF>
#include <QTimer>
#include <QWidget>
#include <map>
#include <memory>
#include <vector>

#include "ui/keyboard/keyboard_key.h"
#include "ui/keyboard/keyboard_look.h"

namespace corvel {

// The drawn keyboard: paints the keys it is given and reports presses. It never takes the focus, so the field
// being typed into keeps it. Each touch point presses its own key; a repeating key fires again after 450 ms and
// then every 70 ms while held.
class KeyboardPanel : public QWidget {
    Q_OBJECT
public:
    explicit KeyboardPanel(QWidget* parent = nullptr);
    ~KeyboardPanel() override;

    void setRows(std::vector<std::vector<KeyboardKey>> rows, int maxPadWidth);
    void setLook(const KeyboardLook& look);
    const KeyboardLook& look() const { return m_look; }
    void setScale(double scale);
    // The interface language, for the keys' accessible names.
    void setLanguage(const QString& language) { m_language = language; }
    const QString& language() const { return m_language; }

    const std::vector<std::vector<KeyboardKey>>& rows() const { return m_rows; }
    // The rectangle of each key, in the panel's coordinates, row by row.
    std::vector<std::vector<QRectF>> keyRects() const;
    // The centre of the first key matching, for tests and tools; a null point when there is none.
    QPoint keyCenter(KeyAction action, const QString& character = {}) const;

signals:
    void keyPressed(const corvel::KeyboardKey& key);
    void keyLongPressed(const corvel::KeyboardKey& key);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct Press;

    void pressAt(int pointId, const QPointF& position);
    void release(int pointId);
    void releaseAll();
    void retire(std::unique_ptr<Press> press);
    bool isPressed(int row, int column) const;
    void animatePresses();
    void stepPresses();
    double pressAmount(int row, int column) const;
    void paintKey(QPainter& painter, const KeyboardKey& key, const QRectF& rect, double pressed) const;
    void paintIcon(QPainter& painter, KeyIcon icon, const QRectF& box, const QColor& color) const;

    std::vector<std::vector<KeyboardKey>> m_rows;
    int m_maxPadWidth = 1180;
    KeyboardLook m_look;
    double m_scale = 1.0;
    QString m_language = QStringLiteral("fr");
    std::map<int, std::unique_ptr<Press>> m_presses;
    std::vector<std::unique_ptr<Press>> m_retired;
    // How far each key is into its pressed look (0 to 1), moving over 60 ms as keys go down and up.
    std::map<std::pair<int, int>, double> m_pressAmounts;
    QTimer m_pressAnimation;
    QElapsedTimer m_pressClock;
};

}  // namespace corvel
