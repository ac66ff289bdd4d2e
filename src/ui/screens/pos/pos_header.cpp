#include "ui/screens/pos/pos_header.h"

#include "ui/controls/print_queue_chip.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

#include "core/fmt.h"
#include "l10n/tr_context.h"
#include "ui/controls/elided_label.h"
#include "ui/controls/icon_set.h"
#include "ui/controls/print_queue_chip.h"
#include "ui/controls/progress_ring.h"
#include "ui/controls/status_chip.h"
#include "ui/controls/toast_host.h"
#include "ui/screens/pos/give_way.h"
#include "ui/screens/pos/sync_moment.h"
#include "ui/theme/pos_look.h"
#include "ui/theme/theme.h"

namespace corvel {

namespace {

const QColor kGreen = QColor::fromRgba(0xFF16A34Au);
const QColor kGrey = QColor::fromRgba(0xFF78716Cu);
// How narrow the shop's names become before a chip gives up its text.
constexpr int kShortNames = 160;
// A fingertip, in pixels of the window: no key of the header is smaller in touch mode.
constexpr int kFinger = 44;

template <typename Label = QLabel>
Label* label(QWidget* parent, const QFont& font, const QColor& color, double opacity = 1.0) {
    auto* text = new Label(QString(), parent);
    text->setFont(font);
    QColor shown = color;
    shown.setAlphaF(opacity);
    QPalette palette = text->palette();
    palette.setColor(QPalette::WindowText, shown);
    text->setPalette(palette);
    return text;
}

// least: the key's least width (a fingertip in touch mode; the key's own sheet would undo one set on the widget).
QPushButton* headerButton(Icon icon, const QString& tooltip, const QColor& color, int size, int least,
                          QWidget* parent) {
    auto* button = new QPushButton(parent);
    // An icon key, its width the icon's and a margin, growing with the zoom: a plain key's least width and padding
    // made each as wide as a labelled key, which on a narrow till at a large zoom left the shop's and the point of
    // sale's names no room.
    button->setProperty("kind", QStringLiteral("icon"));
    button->setStyleSheet(QStringLiteral("min-width: %1px;")
                              .arg(std::max(least, size + Theme::of(parent).px(PosHeader::kIconKeyMargin))));
    button->setFlat(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setIcon(IconSet::icon(icon, color, Theme::of(parent).direction()));
    button->setIconSize(QSize(size, size));
    button->setToolTip(tooltip);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

}  // namespace

PosHeader::PosHeader(QWidget* parent) : QWidget(parent) {
    const Theme& theme = Theme::of(this);
    const PosLook look = PosLook::of(this);
    const bool solid = look.headerGradient.has_value();
    auto* row = new QHBoxLayout(this);
    m_row = row;
    row->setContentsMargins(theme.px(16), theme.px(8), theme.px(16), theme.px(8));
    row->setSpacing(theme.px(10));
    m_logo = new QLabel(this);
    m_logo->setObjectName(QStringLiteral("headerLogo"));
    m_logo->hide();
    row->addWidget(m_logo);

    auto* names = new QVBoxLayout();
    names->setSpacing(0);
    // The shop's name gives way first when the header runs short (a long name, a large zoom), then the chips'
    // texts; the point of sale keeps its session's name whole beside it.
    m_company = label<ElidedLabel>(this, theme.fontAt(20, 700), look.onHeader);
    m_company->setObjectName(QStringLiteral("headerCompany"));
    m_place = label<ElidedLabel>(this, theme.fontAt(12.5), look.onHeader, 0.85);
    m_place->setObjectName(QStringLiteral("headerPlace"));
    m_sessionName = label(this, theme.fontAt(12.5), look.onHeader, 0.85);
    m_sessionName->setObjectName(QStringLiteral("headerSession"));
    auto* place = new QHBoxLayout();
    place->setSpacing(0);
    place->addWidget(m_place);
    place->addWidget(m_sessionName);
    place->addStretch(1);
    names->addWidget(m_company);
    names->addLayout(place);
    row->addLayout(names);
    // Whose till this is stays readable: a message bar finds another place.
    for (QLabel* name : {m_logo, static_cast<QLabel*>(m_company), static_cast<QLabel*>(m_place), m_sessionName}) {
        name->setProperty("alwaysWhole", true);
    }

    m_cashier = new StatusChip(QString(), theme.scheme.primary, std::nullopt, solid, this);
    m_cashier->setObjectName(QStringLiteral("cashierChip"));
    m_cashier->setCompactIcon(Icon::Person);
    m_session = new StatusChip(QString(), kGreen, std::nullopt, solid, this);
    m_session->setObjectName(QStringLiteral("sessionChip"));
    m_session->setCompactIcon(Icon::PointOfSale);
    // Who works the till and in which session stay readable under a message, as the names do.
    m_cashier->setProperty(ToastHost::kKeptClearProperty, true);
    m_session->setProperty(ToastHost::kKeptClearProperty, true);
    row->addWidget(m_cashier);
    row->addWidget(m_session);
    row->addStretch(1);
    auto* ring = new ProgressRing(theme.px(20), this);
    ring->setColor(look.onHeader);
    m_busy = ring;
    m_busy->setObjectName(QStringLiteral("headerBusy"));
    m_busy->hide();
    row->addWidget(m_busy);

    // The status chips open the orders screen: one group, one click target.
    m_status = new QWidget(this);
    m_status->setObjectName(QStringLiteral("statusGroup"));
    m_status->setCursor(Qt::PointingHandCursor);
    auto* chips = new QBoxLayout(QBoxLayout::LeftToRight, m_status);
    m_statusChips = chips;
    chips->setContentsMargins(0, 0, 0, 0);
    chips->setSpacing(theme.px(6));
    m_online = new StatusChip(QString(), kGreen, Icon::CloudDone, solid, m_status);
    m_pending = new StatusChip(QString(), StatusColors::warning(), Icon::SyncProblem, solid, m_status);
    m_conflicts = new StatusChip(QString(), StatusColors::danger(), Icon::Error, solid, m_status);
    for (QWidget* chip :
         {static_cast<QWidget*>(m_online), static_cast<QWidget*>(m_pending), static_cast<QWidget*>(m_conflicts)}) {
        chips->addWidget(chip);
        chip->installEventFilter(this);
    }
    m_status->installEventFilter(this);
    row->addWidget(m_status);

    auto* clock = new QVBoxLayout();
    clock->setSpacing(0);
    m_time = label(this, theme.fontAt(20, 700), look.onHeader);
    m_date = label(this, theme.fontAt(12.5), look.onHeader);
    m_sync = label(this, theme.fontAt(11.5), look.onHeader, 0.85);
    for (QLabel* text : {m_time, m_date, m_sync}) {
        text->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
        clock->addWidget(text);
    }
    // Where the moment of the last synchronisation gives way, its line stays: the header keeping its height, the
    // screen under it keeps the layout it was fitted to.
    QSizePolicy syncPolicy = m_sync->sizePolicy();
    syncPolicy.setRetainSizeWhenHidden(true);
    m_sync->setSizePolicy(syncPolicy);
    row->addLayout(clock);

    const int icon = theme.px(26);
    auto* zoomOut = headerButton(Icon::ZoomOut,
                                 TrContext::tr(this, QStringLiteral("settings.zoom_out")) + QStringLiteral(" (Ctrl −)"),
                                 look.onHeader, icon, fingerSize(), this);
    zoomOut->setObjectName(QStringLiteral("zoomOut"));
    auto* zoomIn = headerButton(Icon::ZoomIn,
                                TrContext::tr(this, QStringLiteral("settings.zoom_in")) + QStringLiteral(" (Ctrl +)"),
                                look.onHeader, icon, fingerSize(), this);
    zoomIn->setObjectName(QStringLiteral("zoomIn"));
    auto* help =
        headerButton(Icon::Keyboard, TrContext::tr(this, QStringLiteral("keys.title")) + QStringLiteral(" (F1)"),
                     look.onHeader, icon, fingerSize(), this);
    help->setObjectName(QStringLiteral("helpButton"));
    connect(zoomOut, &QPushButton::clicked, this, &PosHeader::zoomOutRequested);
    connect(zoomIn, &QPushButton::clicked, this, &PosHeader::zoomInRequested);
    connect(help, &QPushButton::clicked, this, &PosHeader::helpRequested);
    row->addWidget(zoomOut);
    row->addWidget(zoomIn);
    row->addWidget(help);
    for (QWidget* control : std::initializer_list<QWidget*>{zoomOut, zoomIn, help, m_cashier, m_session, m_online,
                                                            m_pending, m_conflicts}) {
        fitForFinger(control);
    }
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

int PosHeader::fingerSize() const {
    // Grows with the zoom from a fingertip up, so that zooming in never makes a key smaller.
    const Theme& theme = Theme::of(this);
    return theme.inputs.touch ? std::max(kFinger, theme.px(36)) : 0;
}

void PosHeader::fitForFinger(QWidget* control) const {
    if (const int finger = fingerSize(); finger > 0) {
        control->setMinimumSize(std::max(finger, control->minimumWidth()), std::max(finger, control->minimumHeight()));
    }
}

void PosHeader::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    wrapStatus();
}

void PosHeader::wrapStatus() {
    // The header keeps one line at any zoom: the shop's name elides down to a short width first (never below the
    // point of sale and its session), then the print queue's chip shows only its count, then the chips show only
    // their icons, their texts in tooltips, the status chips before the cashier's and the session's.
    // A text just set (a chip's, the synchronisation's) reaches the nested layouts only at their next activation:
    // their measures are taken afresh.
    const std::function<void(QLayoutItem*)> fresh = [&fresh](QLayoutItem* item) {
        item->invalidate();
        if (QLayout* layout = item->layout()) {
            for (int i = 0; i < layout->count(); ++i) {
                fresh(layout->itemAt(i));
            }
        }
    };
    fresh(m_row);
    std::vector<GiveWay::Item> widths;
    int others = m_row->sizeHint().width();
    const bool printing = m_printQueue != nullptr && !m_printQueue->isHidden();
    if (printing) {
        widths.push_back({m_printQueue->fullWidth(), m_printQueue->shortWidth()});
        others -= m_printQueue->sizeHint().width();
    }
    std::vector<StatusChip*> chips;
    for (StatusChip* chip : {m_online, m_pending, m_conflicts, m_session, m_cashier}) {
        if (!chip->isHidden()) {
            chips.push_back(chip);
        }
    }
    for (StatusChip* chip : chips) {
        widths.push_back({chip->fullWidth(), chip->compactWidth()});
        others -= chip->sizeHint().width();
    }
    // Once the chips are icons, the shortcuts' key (F1 opens the list as well) and then the zoom keys go into the
    // main menu before the shop's name elides: a cashier reads on the header which shop and which till this is.
    auto* help = findChild<QWidget*>(QStringLiteral("helpButton"));
    const int helpWidth = help->sizeHint().expandedTo(help->minimumSize()).width() + m_row->spacing();
    others -= help->isHidden() ? 0 : helpWidth;
    const size_t helpAt = widths.size();
    widths.push_back({helpWidth, 0});
    int zoomWidth = 0;
    for (const char* name : {"zoomOut", "zoomIn"}) {
        auto* key = findChild<QWidget*>(QString::fromLatin1(name));
        const int width = key->sizeHint().expandedTo(key->minimumSize()).width() + m_row->spacing();
        others -= key->isHidden() ? 0 : width;
        zoomWidth += width;
    }
    const size_t zoomAt = widths.size();
    widths.push_back({zoomWidth, 0});
    // Then the shop's name elides down to a short width, then to the point of sale and its session, which stay
    // whole.
    const int names = std::max(m_company->sizeHint().width(), placeWidth());
    const int shortest = std::min(names, std::max(placeWidth(), Theme::of(this).px(kShortNames)));
    others -= names;
    widths.push_back({names - shortest, 0});
    const size_t namesAt = widths.size();
    widths.push_back({shortest, std::min(shortest, placeWidth())});
    // Last of all, the clock leaves out the moment of the last synchronisation (its status chip's tooltip keeps
    // it) before the point of sale is cut.
    const int clockShort = std::max(m_time->sizeHint().width(), m_date->sizeHint().width());
    const int clockFull = std::max(clockShort, m_sync->sizeHint().width());
    others -= m_sync->isHidden() ? clockShort : clockFull;
    widths.push_back({m_shortPage ? clockShort : clockFull, clockShort});
    // The chips' measures are rounded from fractional font widths: a pixel of slack keeps the names from being cut
    // by that rounding.
    const int slack = static_cast<int>(widths.size());
    const std::vector<bool> reduced = GiveWay::reduced(width() - slack, others, widths);
    size_t at = 0;
    if (printing) {
        m_printQueue->setShort(reduced[at++]);
    }
    for (StatusChip* chip : chips) {
        chip->setCompact(reduced[at++]);
    }
    const bool syncGone = m_shortPage || reduced[namesAt + 1];
    m_sync->setVisible(!syncGone);
    m_sync->setMaximumWidth(syncGone ? 0 : QWIDGETSIZE_MAX);
    m_status->setToolTip(syncGone ? m_sync->text() : QString());
    help->setVisible(!reduced[helpAt]);
    for (const char* name : {"zoomOut", "zoomIn"}) {
        findChild<QWidget*>(QString::fromLatin1(name))->setVisible(!reduced[zoomAt]);
    }
    // The names get what the line leaves them, the point of sale and its session whole where that is enough.
    int line = others;
    for (size_t i = 0; i < widths.size(); ++i) {
        if (i != namesAt && i != namesAt - 1) {
            line += reduced[i] ? widths[i].reduced : widths[i].full;
        }
    }
    const int room = std::max(0, width() - line);
    m_place->setMinimumWidth(
        std::min(m_place->sizeHint().width(), std::max(0, room - m_sessionName->sizeHint().width())));
}

void PosHeader::setShortPage(bool on) {
    if (on == m_shortPage) {
        return;
    }
    m_shortPage = on;
    QSizePolicy policy = m_sync->sizePolicy();
    policy.setRetainSizeWhenHidden(!on);
    m_sync->setSizePolicy(policy);
    wrapStatus();
    updateGeometry();
}

int PosHeader::heightWithSync() const {
    return sizeHint().height() + (m_shortPage ? m_sync->sizeHint().height() : 0);
}

int PosHeader::placeWidth() const {
    return m_place->sizeHint().width() + (m_sessionName->isHidden() ? 0 : m_sessionName->sizeHint().width());
}

void PosHeader::setZoomKeys(bool canZoomIn, bool canZoomOut) {
    m_canZoomIn = canZoomIn;
    m_canZoomOut = canZoomOut;
    findChild<QPushButton*>(QStringLiteral("zoomIn"))->setEnabled(canZoomIn);
    findChild<QPushButton*>(QStringLiteral("zoomOut"))->setEnabled(canZoomOut);
}

PosHeader::FoldedKeys PosHeader::foldedKeys() const {
    return {findChild<QWidget*>(QStringLiteral("zoomIn"))->isHidden(),
            findChild<QWidget*>(QStringLiteral("helpButton"))->isHidden(), m_canZoomIn, m_canZoomOut};
}

void PosHeader::setMenuButton(QWidget* button) {
    fitForFinger(button);
    m_row->addWidget(button);
}

void PosHeader::showLogo(const std::optional<QString>& base64) {
    const QString data = base64.value_or(QString());
    if (data == m_logoData && !data.isEmpty()) {
        return;
    }
    m_logoData = data;
    QPixmap logo;
    const QByteArray bytes = QByteArray::fromBase64(data.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // A logo that does not decode is left out.
    if (data.isEmpty() || bytes.isEmpty() || !logo.loadFromData(bytes) || logo.isNull()) {
        m_logo->clear();
        m_logo->hide();
        return;
    }
    const int height = Theme::of(this).px(40);
    const qreal ratio = devicePixelRatioF();
    QPixmap scaled = logo.scaledToHeight(qRound(height * ratio), Qt::SmoothTransformation);
    scaled.setDevicePixelRatio(ratio);
    m_logo->setPixmap(scaled);
    m_logo->show();
}

bool PosHeader::logoShown() const {
    return !m_logo->isHidden();
}

bool PosHeader::busyShown() const {
    return !m_busy->isHidden();
}

bool PosHeader::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_printQueue) {
        if (event->type() == QEvent::Show || event->type() == QEvent::Hide || event->type() == QEvent::LayoutRequest) {
            QTimer::singleShot(0, this, [this] { wrapStatus(); });
        }
        return QWidget::eventFilter(watched, event);
    }
    if (event->type() == QEvent::MouseButtonRelease && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (widget->rect().contains(mouse->position().toPoint())) {
            emit ordersRequested();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void PosHeader::setState(const AppState& state) {
    m_busy->setVisible(state.busy());
    showLogo(state.boot() ? state.boot()->company().logoBase64() : std::nullopt);
    if (const auto& boot = state.boot()) {
        m_company->setFullText(boot->company().name());
        const QString session = state.session() ? state.session()->name() : QString();
        m_place->setFullText(boot->config().name());
        // The session's name in its own direction: a reference such as "POS/00042" inside an Arabic line.
        m_sessionName->setText(session.isEmpty() ? QString() : QStringLiteral(" · ") + Fmt::isolated(session));
        m_sessionName->setVisible(!session.isEmpty());
    }
    m_cashier->setLabel(state.cashierName());
    const bool open = state.session() && state.session()->isOpen();
    m_session->setLabel(
        TrContext::tr(this, open ? QStringLiteral("session.state_opened") : QStringLiteral("session.state_none")));
    m_session->setColor(open ? kGreen : StatusColors::danger());
    m_online->setLabel(
        TrContext::tr(this, state.online() ? QStringLiteral("status.online") : QStringLiteral("status.offline")));
    m_online->setColor(state.online() ? kGreen : kGrey);
    m_online->setIcon(state.online() ? Icon::CloudDone : Icon::CloudOff);
    m_pending->setLabel(TrContext::tr(this, QStringLiteral("status.pending"),
                                      {{QStringLiteral("count"), static_cast<qlonglong>(state.pendingCount())}}));
    m_pending->setVisible(state.pendingCount() > 0);
    m_conflicts->setLabel(TrContext::tr(this, QStringLiteral("status.conflicts"),
                                        {{QStringLiteral("count"), static_cast<qlonglong>(state.conflictCount())}}));
    m_conflicts->setVisible(state.conflictCount() > 0);
    wrapStatus();
    m_lastSync = state.lastSync();
    showSync();
}

void PosHeader::setClock(const QDateTime& localTime) {
    m_now = localTime;
    m_time->setText(Fmt::time(localTime));
    m_date->setText(Fmt::date(localTime));
    // At midnight the last synchronisation's date comes back.
    showSync();
}

void PosHeader::showSync() {
    const QString text =
        m_lastSync ? TrContext::tr(this, QStringLiteral("sync.last"),
                                   {{QStringLiteral("time"), Fmt::isolated(SyncMoment::text(*m_lastSync, m_now))}})
                   : TrContext::tr(this, QStringLiteral("sync.never"));
    if (text != m_sync->text()) {
        m_sync->setText(text);
        wrapStatus();
    }
}

QString PosHeader::clockText() const {
    return m_time->text();
}

QString PosHeader::statusText() const {
    QStringList parts{m_online->label()};
    if (m_pending->isVisibleTo(this)) {
        parts << m_pending->label();
    }
    if (m_conflicts->isVisibleTo(this)) {
        parts << m_conflicts->label();
    }
    return parts.join(QStringLiteral(" | "));
}

void PosHeader::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), PosLook::of(this).headerBrush(rect(), layoutDirection()));
}

void PosHeader::showPrintQueue(PrinterService& printer) {
    const bool solid = PosLook::of(this).headerGradient.has_value();
    m_printQueue = new PrintQueueChip(printer, solid, this);
    m_printQueue->setObjectName(QStringLiteral("printQueueChip"));
    fitForFinger(m_printQueue->chip());
    m_row->insertWidget(m_row->indexOf(m_status), m_printQueue);
    // The chip shows and hides itself as documents come and go: the line is measured again each time.
    m_printQueue->installEventFilter(this);
    wrapStatus();
}

}  // namespace corvel
