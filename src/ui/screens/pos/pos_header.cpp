#include "ui/screens/pos/pos_header.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "core/fmt.h"
#include "l10n/tr_context.h"
#include "ui/controls/status_chip.h"
#include "ui/theme/pos_look.h"
#include "ui/theme/theme.h"

namespace corvel {

namespace {

const QColor kGreen = QColor::fromRgba(0xFF16A34Au);
const QColor kGrey = QColor::fromRgba(0xFF78716Cu);

QLabel* label(QWidget* parent, const QFont& font, const QColor& color, double opacity = 1.0) {
    auto* text = new QLabel(parent);
    text->setFont(font);
    QColor shown = color;
    shown.setAlphaF(opacity);
    QPalette palette = text->palette();
    palette.setColor(QPalette::WindowText, shown);
    text->setPalette(palette);
    return text;
}

}  // namespace

PosHeader::PosHeader(QWidget* parent) : QWidget(parent) {
    const Theme& theme = Theme::of(this);
    const PosLook look = PosLook::of(this);
    const bool solid = look.headerGradient.has_value();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(theme.px(16), theme.px(8), theme.px(16), theme.px(8));
    row->setSpacing(theme.px(10));

    auto* names = new QVBoxLayout();
    names->setSpacing(0);
    m_company = label(this, theme.fontAt(20, 700), look.onHeader);
    m_place = label(this, theme.fontAt(12.5), look.onHeader, 0.85);
    names->addWidget(m_company);
    names->addWidget(m_place);
    row->addLayout(names);

    m_cashier = new StatusChip(QString(), theme.scheme.primary, std::nullopt, solid, this);
    m_session = new StatusChip(QString(), kGreen, std::nullopt, solid, this);
    row->addWidget(m_cashier);
    row->addWidget(m_session);
    row->addStretch(1);

    m_online = new StatusChip(QString(), kGreen, IconKind::Check, solid, this);
    m_pending = new StatusChip(QString(), StatusColors::warning(), IconKind::Warning, solid, this);
    m_conflicts = new StatusChip(QString(), StatusColors::danger(), IconKind::Error, solid, this);
    row->addWidget(m_online);
    row->addWidget(m_pending);
    row->addWidget(m_conflicts);

    auto* clock = new QVBoxLayout();
    clock->setSpacing(0);
    m_time = label(this, theme.fontAt(20, 700), look.onHeader);
    m_date = label(this, theme.fontAt(12.5), look.onHeader);
    m_sync = label(this, theme.fontAt(11.5), look.onHeader, 0.85);
    for (QLabel* text : {m_time, m_date, m_sync}) {
        text->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
        clock->addWidget(text);
    }
    row->addLayout(clock);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void PosHeader::setState(const AppState& state) {
    if (const auto& boot = state.boot()) {
        m_company->setText(boot->company().name());
        const QString session = state.session() ? state.session()->name() : QString();
        m_place->setText(boot->config().name() + QStringLiteral(" · ") + session);
    }
    m_cashier->setLabel(state.cashierName());
    const bool open = state.session() && state.session()->isOpen();
    m_session->setLabel(
        TrContext::tr(this, open ? QStringLiteral("session.state_opened") : QStringLiteral("session.state_none")));
    m_session->setColor(open ? kGreen : StatusColors::danger());
    m_online->setLabel(
        TrContext::tr(this, state.online() ? QStringLiteral("status.online") : QStringLiteral("status.offline")));
    m_online->setColor(state.online() ? kGreen : kGrey);
    m_pending->setLabel(TrContext::tr(this, QStringLiteral("status.pending"),
                                      {{QStringLiteral("count"), static_cast<qlonglong>(state.pendingCount())}}));
    m_pending->setVisible(state.pendingCount() > 0);
    m_conflicts->setLabel(TrContext::tr(this, QStringLiteral("status.conflicts"),
                                        {{QStringLiteral("count"), static_cast<qlonglong>(state.conflictCount())}}));
    m_conflicts->setVisible(state.conflictCount() > 0);
    m_sync->setText(state.lastSync() ? TrContext::tr(this, QStringLiteral("sync.last"),
                                                     {{QStringLiteral("time"), Fmt::dateTime(*state.lastSync())}})
                                     : TrContext::tr(this, QStringLiteral("sync.never")));
}

void PosHeader::setClock(const QDateTime& localTime) {
    m_time->setText(Fmt::time(localTime));
    m_date->setText(Fmt::date(localTime));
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

}  // namespace corvel
