/*
 * Lays out and paints a pad of keys and turns mouse and touch input into key signals. A pointer
 * going down is matched against the cells from keyRects, which painting uses too; its press is
 * stored in m_presses under the pointer's id and keyPressed goes out at once, while lifting just
 * ends the hold. The stored presses run the repeat and long-press timers and feed a frame timer
 * that fades the pressed look in and out. The rows may be replaced while keys are held, even by a
 * handler of keyPressed, so the order of storing, emitting and retiring a press matters.
 */
#include "ui/keyboard/keyboard_panel.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleHints>
#include <QTimer>
#include <QTouchEvent>
#include <algorithm>

#include "ui/controls/painted_text.h"
#include "ui/keyboard/keyboard_model.h"
#include "ui/keyboard/keyboard_panel_accessible.h"

namespace corvel {

namespace {

// The mouse shares m_presses with the touch points, under this id.
constexpr int mousePointId = -1;
// Time for a full swing between the resting and the pressed look; a 16 ms frame moves it by 16/60,
// about 0.27, so four frames complete it.
constexpr double pressLookMs = 60.0;

QColor blend(const QColor& base, const QColor& over, double amount) {
    return QColor::fromRgbF(base.redF() + (over.redF() - base.redF()) * amount,
                            base.greenF() + (over.greenF() - base.greenF()) * amount,
                            base.blueF() + (over.blueF() - base.blueF()) * amount);
}

}  // namespace

// One held key: which one, and its repeat and long-press timers (stopped with the press).
struct KeyboardPanel::Press {
    // The place and the key as they were when the pointer went down; setRows compares them with
    // the new rows to decide whether the hold goes on.
    int row = 0;
    int column = 0;
    KeyboardKey key;
    QTimer repeat;
    QTimer longPress;
};

KeyboardPanel::KeyboardPanel(QWidget* parent) : QWidget(parent) {
    KeyboardPanelAccessible::install();
    setFocusPolicy(Qt::NoFocus);
    // Without this attribute Qt delivers no touch events to the widget, and event() would have no
    // separate points to follow.
    setAttribute(Qt::WA_AcceptTouchEvents);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    // Qt no longer clears the background before painting, so paintEvent has to fill the whole
    // rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The keys keep their order whatever the interface's direction.
    setLayoutDirection(Qt::LeftToRight);
    m_pressAnimation.setInterval(16);
    connect(&m_pressAnimation, &QTimer::timeout, this, &KeyboardPanel::stepPresses);
}

// Defaulted here because destroying the unique_ptr members needs the complete Press, which the
// header only declares.
KeyboardPanel::~KeyboardPanel() = default;

void KeyboardPanel::setRows(std::vector<std::vector<KeyboardKey>> rows, int maxPadWidth) {
    // Equal rows must leave the panel alone: going on would reset the pressed looks and repaint
    // for nothing.
    if (rows == m_rows && maxPadWidth == m_maxPadWidth) {
        return;
    }
    // A held key that is no longer where it was stops repeating.
    std::vector<int> gone;
    for (const auto& [pointId, press] : m_presses) {
        // Only the place, action and character are compared, so a held key that gets a new label,
        // icon or active look stays held and its timers run on.
        const bool kept = press->row < static_cast<int>(rows.size()) &&
                          press->column < static_cast<int>(rows[press->row].size()) &&
                          rows[press->row][press->column].action == press->key.action &&
                          rows[press->row][press->column].character == press->key.character;
        if (!kept) {
            gone.push_back(pointId);
        }
    }
    // Done in a second pass because release erases from m_presses, which would invalidate the
    // iterator of the loop above.
    for (const int pointId : gone) {
        release(pointId);
    }
    m_rows = std::move(rows);
    m_maxPadWidth = maxPadWidth;
    // The amounts are stored by row and column, so old ones would tint whichever keys now sit
    // there. animatePresses enters the keys still held again, starting from 0.
    m_pressAmounts.clear();
    animatePresses();
    update();
}

void KeyboardPanel::setLook(const KeyboardLook& look) {
    m_look = look;
    update();
}

void KeyboardPanel::setScale(double scale) {
    // A zero or negative scale would collapse or invert the margins and key sizes, so it falls
    // back to 1.
    m_scale = scale > 0 ? scale : 1.0;
    update();
}

// Builds one cell per key with the same row and column indices as m_rows, which callers rely on to
// go from a cell to its key. Neighbouring cells touch: the visible gap is cut out in paintKey, so
// a tap between two drawn keys still hits one of them.
std::vector<std::vector<QRectF>> KeyboardPanel::keyRects() const {
    std::vector<std::vector<QRectF>> rects;
    if (m_rows.empty()) {
        return rects;
    }
    const QRectF content = QRectF(rect()).adjusted(6 * m_scale, 6 * m_scale, -6 * m_scale, -8 * m_scale);
    // The pad stops growing at its maximum width and is centred. At scale 1, a panel 1200 wide has
    // 1188 of content; a pad limited to 1180 then starts at 6 + 4 = 10.
    const double padWidth = std::min(content.width(), m_maxPadWidth * m_scale);
    const QRectF pad(content.left() + (content.width() - padWidth) / 2, content.top(), padWidth, content.height());
    const double rowHeight = pad.height() / static_cast<double>(m_rows.size());
    for (std::size_t row = 0; row < m_rows.size(); ++row) {
        int totalFlex = 0;
        for (const KeyboardKey& key : m_rows[row]) {
            totalFlex += key.flex;
        }
        std::vector<QRectF>& rowRects = rects.emplace_back();
        double x = pad.left();
        for (const KeyboardKey& key : m_rows[row]) {
            // Keys share the row's width by flex: in a row 400 wide, flexes 1, 1 and 2 give 100,
            // 100 and 200. A row whose flexes add up to 0 gets zero-width cells instead of a
            // division by zero.
            const double width = totalFlex > 0 ? pad.width() * key.flex / totalFlex : 0;
            rowRects.emplace_back(x, pad.top() + rowHeight * static_cast<double>(row), width, rowHeight);
            x += width;
        }
    }
    return rects;
}

QPoint KeyboardPanel::keyCenter(KeyAction action, const QString& character) const {
    const auto rects = keyRects();
    for (std::size_t row = 0; row < m_rows.size(); ++row) {
        for (std::size_t column = 0; column < m_rows[row].size(); ++column) {
            const KeyboardKey& key = m_rows[row][column];
            // With an empty character the action alone decides, so the first key with that action
            // wins.
            if (key.action == action && (character.isEmpty() || key.character == character)) {
                return rects[row][column].center().toPoint();
            }
        }
    }
    return {};
}

bool KeyboardPanel::event(QEvent* event) {
    switch (event->type()) {
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd: {
            const auto* touch = static_cast<QTouchEvent*>(event);
            // One event carries several points, each in its own state. Moved and stationary points
            // are passed over, so a finger sliding off its key keeps holding it until it lifts.
            for (const QEventPoint& point : touch->points()) {
                if (point.state() == QEventPoint::State::Pressed) {
                    pressAt(point.id(), point.position());
                } else if (point.state() == QEventPoint::State::Released) {
                    release(point.id());
                }
            }
            // Accepting the event keeps Qt from synthesizing mouse events for the same touch,
            // which would press the key a second time.
            event->accept();
            return true;
        }
        case QEvent::TouchCancel:
            // After a cancel no release follows for these points, so their holds end here.
            releaseAll();
            event->accept();
            return true;
        default:
            return QWidget::event(event);
    }
}

void KeyboardPanel::mousePressEvent(QMouseEvent* event) {
    // Accepted for the other buttons too, so that no click on the panel is passed on to the parent
    // widget.
    event->accept();
    if (event->button() == Qt::LeftButton) {
        pressAt(mousePointId, event->position());
    }
}

void KeyboardPanel::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() == Qt::LeftButton) {
        release(mousePointId);
    }
}

void KeyboardPanel::hideEvent(QHideEvent* event) {
    // A hidden panel may not receive the release, and a repeating key would then go on firing.
    releaseAll();
    QWidget::hideEvent(event);
}

// Starts a hold on the key under the position, or does nothing when it falls in the margins. On an
// edge shared by two cells the earlier key wins, as QRectF counts its edges as inside.
void KeyboardPanel::pressAt(int pointId, const QPointF& position) {
    // Ends a hold left under this id, so that its timers are stopped through retire before the
    // entry is replaced.
    release(pointId);
    const auto rects = keyRects();
    for (std::size_t row = 0; row < rects.size(); ++row) {
        for (std::size_t column = 0; column < rects[row].size(); ++column) {
            if (!rects[row][column].contains(position)) {
                continue;
            }
            auto press = std::make_unique<Press>();
            press->row = static_cast<int>(row);
            press->column = static_cast<int>(column);
            press->key = m_rows[row][column];
            // The signals and timer callbacks use this copy, because a handler may replace m_rows
            // while they run.
            const KeyboardKey key = press->key;
            if (key.repeat) {
                press->repeat.setSingleShot(false);
                press->repeat.setInterval(KeyboardModel::repeatDelayMs);
                connect(&press->repeat, &QTimer::timeout, this, [this, pointId, key] {
                    if (const auto it = m_presses.find(pointId); it != m_presses.end()) {
                        // The first timeout comes after the long delay and switches the running
                        // timer to the short interval. A key held for 600 ms is thus reported at
                        // 0, 450, 520 and 590 ms.
                        it->second->repeat.setInterval(KeyboardModel::repeatIntervalMs);
                    }
                    emit keyPressed(key);
                });
                press->repeat.start();
            }
            // Shift reports keyPressed at once like other keys and, if still held after the
            // platform's press-and-hold time, keyLongPressed as well; a release before that stops
            // the timer.
            if (key.action == KeyAction::shift) {
                press->longPress.setSingleShot(true);
                press->longPress.setInterval(QGuiApplication::styleHints()->mousePressAndHoldInterval());
                connect(&press->longPress, &QTimer::timeout, this, [this, key] { emit keyLongPressed(key); });
                press->longPress.start();
            }
            // Stored before the signal goes out: a handler may call setRows, which has to find
            // this press to keep or drop it. For the same reason nothing after the emit touches
            // the press.
            m_presses[pointId] = std::move(press);
            animatePresses();
            emit keyPressed(key);
            return;
        }
    }
}

void KeyboardPanel::release(int pointId) {
    const auto it = m_presses.find(pointId);
    // An unknown id is normal: the pointer went down beside the keys, or setRows has already
    // dropped its key.
    if (it == m_presses.end()) {
        return;
    }
    retire(std::move(it->second));
    m_presses.erase(it);
    animatePresses();
}

void KeyboardPanel::releaseAll() {
    // Takes the first entry anew each time, since release erases it.
    while (!m_presses.empty()) {
        release(m_presses.begin()->first);
    }
}

void KeyboardPanel::retire(std::unique_ptr<Press> press) {
    // A release can happen while one of the press's own timers is emitting: the timers stop now and are
    // destroyed once the event loop is back.
    press->repeat.stop();
    press->longPress.stop();
    m_retired.push_back(std::move(press));
    // One pass of the event loop clears whatever has been retired by then. With the panel as
    // context, the call is dropped if the panel is destroyed first.
    QTimer::singleShot(0, this, [this] { m_retired.clear(); });
}

bool KeyboardPanel::isPressed(int row, int column) const {
    // Two fingers can hold the same key; it counts as pressed until the last one lifts.
    return std::any_of(m_presses.begin(), m_presses.end(),
                       [&](const auto& entry) { return entry.second->row == row && entry.second->column == column; });
}

void KeyboardPanel::animatePresses() {
    for (const auto& [pointId, press] : m_presses) {
        // try_emplace leaves an existing amount as it is, so a key pressed again while fading goes
        // on from its current look instead of jumping to 0.
        m_pressAmounts.try_emplace({press->row, press->column}, 0.0);
    }
    // The clock restarts only when the animation was idle; otherwise the idle time would count as
    // one huge step. Releases come here too, as the fade back needs the timer.
    if (!m_pressAnimation.isActive()) {
        m_pressClock.start();
        m_pressAnimation.start();
    }
}

void KeyboardPanel::stepPresses() {
    // Steps follow the time really elapsed, so a late frame of 30 ms moves by 0.5 and the fade
    // still takes about 60 ms.
    const double step = static_cast<double>(m_pressClock.restart()) / pressLookMs;
    bool moving = false;
    for (auto it = m_pressAmounts.begin(); it != m_pressAmounts.end();) {
        const bool down = isPressed(it->first.first, it->first.second);
        it->second = std::clamp(it->second + (down ? step : -step), 0.0, 1.0);
        moving = moving || (down ? it->second < 1.0 : it->second > 0.0);
        // Keys back at rest leave the map, while a held key stays at 1 after the timer stops, so
        // repaints still show it pressed.
        it = !down && it->second <= 0.0 ? m_pressAmounts.erase(it) : std::next(it);
    }
    if (!moving) {
        m_pressAnimation.stop();
    }
    update();
}

double KeyboardPanel::pressAmount(int row, int column) const {
    const auto it = m_pressAmounts.find({row, column});
    return it == m_pressAmounts.end() ? 0.0 : it->second;
}

void KeyboardPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // A painter takes the application's direction, not the widget's: "?123" must not become "123?" in Arabic.
    painter.setLayoutDirection(Qt::LeftToRight);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), m_look.panelColor());
    // The raised edge: a short shade under the panel's top border.
    QLinearGradient edge(0, 0, 0, 6 * m_scale);
    QColor shade = m_look.shadow;
    shade.setAlphaF(0.18);
    edge.setColorAt(0, shade);
    shade.setAlphaF(0);
    edge.setColorAt(1, shade);
    painter.fillRect(QRectF(0, 0, width(), 6 * m_scale), edge);

    const auto rects = keyRects();
    for (std::size_t row = 0; row < rects.size(); ++row) {
        for (std::size_t column = 0; column < rects[row].size(); ++column) {
            paintKey(painter, m_rows[row][column], rects[row][column],
                     pressAmount(static_cast<int>(row), static_cast<int>(column)));
        }
    }
}

void KeyboardPanel::paintKey(QPainter& painter, const KeyboardKey& key, const QRectF& cell, double pressed) const {
    const double gap = 3 * m_scale;
    // Cuts 3 scaled pixels off each side, leaving 6 between neighbours. A cell too small for that
    // is not drawn.
    const QRectF rect = cell.adjusted(gap, gap, -gap, -gap);
    if (rect.width() <= 0 || rect.height() <= 0) {
        return;
    }
    QColor fill = m_look.surface;
    QColor text = m_look.onSurface;
    if (key.accent) {
        fill = m_look.primary;
        text = m_look.onPrimary;
    } else if (key.active) {
        // A look without a container colour falls back to the primary pair, so fill and text still
        // belong together.
        const bool container = m_look.primaryContainer.isValid();
        fill = container ? m_look.primaryContainer : m_look.primary;
        text = container ? m_look.onPrimaryContainer : m_look.onPrimary;
    }
    // A full press mixes in a quarter of the primary colour. An accent key is already filled with
    // it and shows the press by losing its shadow.
    fill = blend(fill, m_look.primary, 0.25 * pressed);
    const double radius = 8 * m_scale;
    painter.setPen(Qt::NoPen);
    if (pressed < 1.0) {
        QColor shadow = m_look.shadow;
        // The shadow fades as the key goes down: alpha 0.22 at rest, 0.11 halfway, none when fully
        // pressed.
        shadow.setAlphaF(0.22 * (1.0 - pressed));
        painter.setBrush(shadow);
        painter.drawRoundedRect(rect.translated(0, 1.2 * m_scale), radius, radius);
    }
    painter.setBrush(fill);
    painter.drawRoundedRect(rect, radius, radius);

    if (key.icon != KeyIcon::none) {
        // The icon is at most 24 scaled pixels and shrinks to keep 2 free on each side of a small
        // key.
        const double size = std::min({24 * m_scale, rect.width() - 4 * m_scale, rect.height() - 4 * m_scale});
        paintIcon(painter, key.icon, QRectF(rect.center().x() - size / 2, rect.center().y() - size / 2, size, size),
                  text);
        return;
    }
    QFont font = this->font();
    font.setWeight(QFont::DemiBold);
    double pixelSize = 22 * m_scale;
    font.setPixelSize(std::max(1, static_cast<int>(pixelSize)));
    const double room = rect.width() - 8 * m_scale;
    const double advance = QFontMetricsF(font).horizontalAdvance(key.label);
    if (advance > room && advance > 0) {
        // Shrinks a label that is too wide in proportion: 22 px with an advance of 120 in a room
        // of 60 becomes 11 px. It stops at 6 px, where a long label may still overflow.
        pixelSize = std::max(6.0, pixelSize * room / advance);
        font.setPixelSize(static_cast<int>(pixelSize));
    }
    painter.setFont(font);
    painter.setPen(text);
    PaintedText::draw(painter, rect, Qt::AlignCenter | Qt::TextForceLeftToRight, key.label);
}

// The shapes are given on a 24 by 24 grid that the painter scales to the box, pen width included;
// save and restore keep that transform from reaching the next key.
void KeyboardPanel::paintIcon(QPainter& painter, KeyIcon icon, const QRectF& box, const QColor& color) const {
    painter.save();
    painter.translate(box.topLeft());
    painter.scale(box.width() / 24.0, box.height() / 24.0);
    QPen pen(color, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    QPainterPath path;
    switch (icon) {
        case KeyIcon::backspace:
            path.moveTo(8, 5);
            path.lineTo(21, 5);
            path.lineTo(21, 19);
            path.lineTo(8, 19);
            path.lineTo(2, 12);
            path.closeSubpath();
            path.moveTo(11.5, 9);
            path.lineTo(17.5, 15);
            path.moveTo(17.5, 9);
            path.lineTo(11.5, 15);
            break;
        case KeyIcon::enter:
            path.moveTo(20, 5);
            path.lineTo(20, 14);
            path.lineTo(4, 14);
            path.moveTo(9, 9);
            path.lineTo(4, 14);
            path.lineTo(9, 19);
            break;
        case KeyIcon::shift:
        case KeyIcon::capsLock:
            path.moveTo(12, 3);
            path.lineTo(21, 12.5);
            path.lineTo(16, 12.5);
            // The caps lock arrow ends at 16 instead of 20 to leave room for the bar drawn at
            // 20.5.
            path.lineTo(16, icon == KeyIcon::capsLock ? 16 : 20);
            path.lineTo(8, icon == KeyIcon::capsLock ? 16 : 20);
            path.lineTo(8, 12.5);
            path.lineTo(3, 12.5);
            path.closeSubpath();
            if (icon == KeyIcon::capsLock) {
                // The filled arrow is drawn now and the path started afresh, so the final drawPath
                // adds just the bar.
                painter.setBrush(color);
                painter.drawPath(path);
                path = QPainterPath();
                path.moveTo(8, 20.5);
                path.lineTo(16, 20.5);
            }
            break;
        case KeyIcon::globe:
            path.addEllipse(QPointF(12, 12), 9, 9);
            path.addEllipse(QPointF(12, 12), 4, 9);
            path.moveTo(3, 12);
            path.lineTo(21, 12);
            path.moveTo(4.5, 7.5);
            // At 4.5 above or below the centre the circle of radius 9 is about 7.8 wide to each
            // side, so lines reaching 7.5 end just inside it.
            path.lineTo(19.5, 7.5);
            path.moveTo(4.5, 16.5);
            path.lineTo(19.5, 16.5);
            break;
        case KeyIcon::chevronLeft:
            path.moveTo(15, 5);
            path.lineTo(8, 12);
            path.lineTo(15, 19);
            break;
        case KeyIcon::chevronRight:
            path.moveTo(9, 5);
            path.lineTo(16, 12);
            path.lineTo(9, 19);
            break;
        case KeyIcon::hideKeyboard:
            path.addRoundedRect(QRectF(2, 3, 20, 12), 2, 2);
            for (int column = 0; column < 4; ++column) {
                path.moveTo(6 + column * 4, 7);
                path.lineTo(6 + column * 4, 7);
            }
            path.moveTo(8, 11);
            path.lineTo(16, 11);
            path.moveTo(9, 18);
            path.lineTo(12, 21);
            path.lineTo(15, 18);
            break;
        case KeyIcon::none:
            break;
    }
    painter.drawPath(path);
    painter.restore();
}

}  // namespace corvel
