#include "ui/controls/toast_host.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <algorithm>

#include "ui/theme/theme.h"

namespace corvel {

namespace {

QString kindName(ToastKind kind) {
    switch (kind) {
        case ToastKind::Error:
            return QStringLiteral("error");
        case ToastKind::Warning:
            return QStringLiteral("warning");
        case ToastKind::Info:
            break;
    }
    return QStringLiteral("info");
}

}  // namespace

ToastHost::ToastHost(QWidget* area) : QObject(area), m_area(area) {
    m_bar = new QFrame(area);
    m_bar->setObjectName(QStringLiteral("toast"));
    m_bar->setProperty("toast", QStringLiteral("info"));
    m_bar->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_bar->setFocusPolicy(Qt::NoFocus);
    m_label = new QLabel(m_bar);
    m_label->setProperty("toast", QStringLiteral("info"));
    m_label->setWordWrap(true);
    // Centred: a wrapped right-to-left line that fills the width is pushed past its start edge and cut when the
    // label aligns it to the start.
    m_label->setAlignment(Qt::AlignCenter);
    auto* layout = new QHBoxLayout(m_bar);
    layout->addWidget(m_label);
    m_bar->hide();
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &ToastHost::next);
}

void ToastHost::show(const QString& text, ToastKind kind) {
    if (!isShowing()) {
        display({text, kind});
        return;
    }
    const auto same = [&](const Message& m) { return m.text == text && m.kind == kind; };
    if (m_waiting.empty() && text == m_label->text() && kind == m_kind) {
        // The same message again: it stays, with its time starting over.
        display({text, kind});
        return;
    }
    if (std::any_of(m_waiting.cbegin(), m_waiting.cend(), same)) {
        return;
    }
    m_waiting.push_back({text, kind});
    while (int(m_waiting.size()) > kMaxWaiting) {
        m_waiting.pop_front();
    }
    plan();
}

void ToastHost::display(const Message& message) {
    m_kind = message.kind;
    m_bar->setProperty("toast", kindName(message.kind));
    m_label->setProperty("toast", kindName(message.kind));
    m_bar->style()->unpolish(m_bar);
    m_bar->style()->polish(m_bar);
    m_label->style()->unpolish(m_label);
    m_label->style()->polish(m_label);
    m_label->setText(message.text);
    m_bar->show();
    m_bar->raise();
    relayout(m_bottomInset);
    m_shownFor.start();
    plan();
    emit shown(message.text);
}

void ToastHost::plan() {
    const int shown = m_shownFor.isValid() ? int(std::min<qint64>(m_shownFor.elapsed(), 60'000)) : 0;
    const int total = m_waiting.empty() ? durationMs(m_kind) : readingMs(m_kind);
    m_timer.start(std::max(0, total - shown));
}

void ToastHost::next() {
    if (m_waiting.empty()) {
        m_timer.stop();
        m_bar->hide();
        return;
    }
    const Message message = m_waiting.front();
    m_waiting.pop_front();
    display(message);
}

void ToastHost::hide() {
    m_waiting.clear();
    m_timer.stop();
    m_bar->hide();
}

QStringList ToastHost::waiting() const {
    QStringList texts;
    for (const Message& message : m_waiting) {
        texts.append(message.text);
    }
    return texts;
}

void ToastHost::setAvoided(const QRect& rect) {
    if (rect != m_avoided) {
        m_avoided = rect;
        relayout(m_bottomInset);
    }
}

void ToastHost::setAvoidedWidgets(const QList<QPointer<QWidget>>& widgets) {
    if (widgets != m_avoidedWidgets) {
        for (const QPointer<QWidget>& widget : m_avoidedWidgets) {
            if (widget) {
                widget->removeEventFilter(this);
            }
        }
        m_avoidedWidgets = widgets;
        for (const QPointer<QWidget>& widget : m_avoidedWidgets) {
            if (widget) {
                widget->installEventFilter(this);
            }
        }
        relayout(m_bottomInset);
    }
}

bool ToastHost::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
            relayout(m_bottomInset);
            break;
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

bool ToastHost::isShowing() const {
    return m_bar->isVisible();
}

QString ToastHost::text() const {
    return isShowing() ? m_label->text() : QString();
}

void ToastHost::relayout(int bottomInset) {
    m_bottomInset = bottomInset;
    if (!m_bar->isVisible()) {
        return;
    }
    const Theme& theme = Theme::of(m_area);
    const int margin = theme.px(16);
    m_bar->layout()->setContentsMargins(theme.px(20), theme.px(14), theme.px(20), theme.px(14));
    const int available = std::max(theme.px(120), m_area->width() - 2 * margin);
    const int width = std::min(available, std::max(theme.px(320), std::min(theme.px(640), m_bar->sizeHint().width())));
    const int height = m_bar->heightForWidth(width) > 0 ? m_bar->heightForWidth(width) : m_bar->sizeHint().height();
    const int x = (m_area->width() - width) / 2;
    int y = m_area->height() - bottomInset - margin - height;
    // A message over a dialog's buttons, or over a page's actions, hides what the cashier is about to press.
    QRect avoided = m_avoided;
    if (!avoided.isValid()) {
        for (const QPointer<QWidget>& widget : m_avoidedWidgets) {
            if (widget && widget->isVisible()) {
                avoided |= QRect(widget->mapTo(m_area, QPoint(0, 0)), widget->size());
            }
        }
    }
    if (avoided.isValid() && QRect(x, y, width, height).intersects(avoided)) {
        const int above = avoided.top() - margin - height;
        y = above >= margin ? above : margin;
    }
    m_bar->setGeometry(x, y, width, height);
    m_bar->raise();
}

}  // namespace corvel
