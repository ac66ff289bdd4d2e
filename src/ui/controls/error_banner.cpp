/*
 * Lays out an icon, a wrapped message and an optional close button in one row, and paints a tinted
 * rounded box behind them. Both public error setters turn their argument into text through
 * TrContext and meet in setText, which also decides whether the banner must be scrolled to again.
 * Sizes are set in applyMetrics alone, which runs at construction, when lines are reserved, on a
 * style change and, with lines reserved, on polish. It sets absolute values from the theme, so
 * running it again adds nothing up.
 */
#include "ui/controls/error_banner.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include "l10n/tr_context.h"
#include "ui/controls/buttons.h"
#include "ui/controls/icon_set.h"
#include "ui/controls/in_view.h"
#include "ui/theme/theme.h"

namespace corvel {

ErrorBanner::ErrorBanner(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("errorBanner"));
    // Vertically the size hint is the floor: a layout may give the banner more height but does not
    // squeeze it below the hint.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    auto* row = new QHBoxLayout(this);
    m_icon = new QLabel(this);
    m_icon->setAlignment(Qt::AlignTop);
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("errorText"));
    m_text->setWordWrap(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_text->setAlignment(Qt::AlignTop | Qt::AlignLeading);
    m_text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Starts from the label's own palette, so that only the text colour differs from what it had.
    QPalette textPalette = m_text->palette();
    textPalette.setColor(QPalette::WindowText, StatusColors::danger());
    m_text->setPalette(textPalette);
    m_close = Buttons::make(ButtonKind::Icon, QString(), this);
    m_close->setObjectName(QStringLiteral("errorClose"));
    m_close->setAccessibleName(TrContext::tr(this, QStringLiteral("common.close")));
    m_close->setToolTip(m_close->accessibleName());
    m_close->hide();
    // The action is looked up at each click, so setCloseAction can replace it later without
    // connecting again.
    connect(m_close, &QPushButton::clicked, this, [this] {
        if (m_closeAction) {
            m_closeAction();
        }
    });
    row->addWidget(m_icon, 0, Qt::AlignTop);
    row->addWidget(m_text, 1);
    row->addWidget(m_close, 0, Qt::AlignTop);
    // Needs the layout and the three child widgets, so it comes after all of them exist.
    applyMetrics();
    InView::markError(this);
}

void ErrorBanner::setErrorKey(const QString& key) {
    setText(TrContext::tr(this, key));
}

void ErrorBanner::setError(const std::exception_ptr& error) {
    setText(TrContext::trError(this, error));
}

void ErrorBanner::setText(const QString& text) {
    // Compared before the label is updated; afterwards the two would be equal. Setting the same
    // message twice therefore does not scroll the page again.
    const bool changed = text != m_text->text();
    m_text->setText(text);
    // Shown, the banner is brought into view as it comes; a new error in it is brought again.
    if (changed && isVisible()) {
        InView::revealSoon(this);
    }
}

void ErrorBanner::setCloseAction(std::function<void()> action) {
    m_closeAction = std::move(action);
    // Tests the member, as the parameter has just been moved from. An empty function hides the
    // button again.
    m_close->setVisible(static_cast<bool>(m_closeAction));
}

void ErrorBanner::reserveLines(int lines) {
    m_reservedLines = lines;
    QSizePolicy policy = sizePolicy();
    // With zero lines a hidden banner gives its room back to the layout.
    policy.setRetainSizeWhenHidden(lines > 0);
    setSizePolicy(policy);
    applyMetrics();
}

int ErrorBanner::linesHeight(const QFont& font, int lines) {
    // Measured as a wrapped label measures its text, on lines that mix both scripts.
    QStringList sample;
    for (int i = 0; i < lines; ++i) {
        sample << QStringLiteral("Ág خطأ");
    }
    // The rectangle is far wider than a sample line, so lines break only at the newlines: three
    // lines asked for are three lines measured. Its zero height does not limit the result.
    return QFontMetrics(font)
        .boundingRect(QRect(0, 0, 4000, 0), Qt::TextWordWrap, sample.join(QLatin1Char('\n')))
        .height();
}

QString ErrorBanner::text() const {
    return m_text->text();
}

void ErrorBanner::paintEvent(QPaintEvent*) {
    const Theme& theme = Theme::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = StatusColors::danger();
    fill.setAlphaF(0.08f);
    QColor line = StatusColors::danger();
    line.setAlphaF(0.5f);
    const qreal radius = theme.px(8);
    painter.setPen(QPen(line, 1));
    painter.setBrush(fill);
    // The one-pixel pen is centred on the path, so half a pixel is taken off each side: in a width
    // of 100 the path runs from 0.5 to 99.5 and the stroke fills 0 to 100 without being cut.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

void ErrorBanner::changeEvent(QEvent* event) {
    QFrame::changeEvent(event);
    if (event->type() == QEvent::StyleChange) {
        applyMetrics();
    }
}

bool ErrorBanner::event(QEvent* event) {
    const bool handled = QFrame::event(event);
    // The style sheet sets the text's size only when the banner is polished: the reserved room follows it.
    if (event->type() == QEvent::Polish && m_reservedLines > 0) {
        applyMetrics();
    }
    return handled;
}

void ErrorBanner::applyMetrics() {
    const Theme& theme = Theme::of(this);
    layout()->setContentsMargins(theme.px(12), theme.px(10), theme.px(8), theme.px(10));
    static_cast<QHBoxLayout*>(layout())->setSpacing(theme.px(10));
    const int iconSize = theme.px(20);
    m_icon->setPixmap(IconSet::pixmap(Icon::Error, StatusColors::danger(), iconSize, devicePixelRatioF()));
    m_icon->setFixedSize(iconSize, iconSize);
    m_close->setIcon(IconSet::icon(Icon::Close, StatusColors::danger()));
    m_close->setIconSize(QSize(theme.px(18), theme.px(18)));
    // Never lower than one line of its text: a dialog short of room would otherwise cut the error it shows.
    m_text->ensurePolished();
    // Read only after the label is polished, since a style sheet may change its font until then.
    m_text->setMinimumHeight(linesHeight(m_text->font(), 1));
    if (m_reservedLines > 0) {
        const QMargins margins = layout()->contentsMargins();
        m_text->ensurePolished();
        const int text = linesHeight(m_text->font(), m_reservedLines);
        // The taller of icon and text decides. With vertical margins of 10 and 10 and an icon of
        // 20, a text of 34 gives 54, while a text of 17 gives 40.
        setMinimumHeight(margins.top() + margins.bottom() + std::max(iconSize, text));
    } else {
        // Clears the minimum left by an earlier reservation.
        setMinimumHeight(0);
    }
}

}  // namespace corvel
