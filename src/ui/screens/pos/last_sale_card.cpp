#include "ui/screens/pos/last_sale_card.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/fmt.h"
#include "l10n/tr_context.h"
#include "ui/controls/buttons.h"
#include "ui/controls/icon_set.h"
#include "ui/screens/pos/sale_figures_text.h"
#include "ui/theme/theme.h"

namespace corvel {

namespace {

const QColor kGreen = QColor::fromRgba(0xFF16A34Au);
const QColor kOrange = QColor::fromRgba(0xFFEA580Cu);
const QColor kRed = QColor::fromRgba(0xFFDC2626u);

struct Look {
    QColor color;
    Icon icon;
    const char* key;
};

Look lookOf(SaleState state) {
    switch (state) {
        case SaleState::confirmed:
            return {kGreen, Icon::Check, "pos.last_sale_ok"};
        case SaleState::rejected:
            return {kRed, Icon::Close, "pos.last_sale_rejected"};
        case SaleState::pendingOffline:
        case SaleState::unconfirmed:
            break;
    }
    return {kOrange, Icon::CloudUpload, "pos.last_sale_pending"};
}

void setColor(QLabel* label, const QColor& color) {
    label->setStyleSheet(QStringLiteral("color: %1;").arg(color.name()));
}

}  // namespace

LastSaleCard::LastSaleCard(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("lastSaleCard"));
    const Theme& theme = Theme::of(parent);
    auto* column = new QVBoxLayout(this);
    column->setSpacing(theme.px(10));
    column->addStretch(1);
    m_icon = new QLabel(this);
    m_icon->setAlignment(Qt::AlignCenter);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("lastSaleStatus"));
    m_status->setAlignment(Qt::AlignCenter);
    m_status->setWordWrap(true);
    m_status->setFont(theme.fontAt(16, 600));
    m_total = new QLabel(this);
    m_total->setAlignment(Qt::AlignCenter);
    m_total->setFont(theme.fontAt(26, 700));
    m_figures = new QLabel(this);
    m_figures->setObjectName(QStringLiteral("lastSaleFigures"));
    m_figures->setAlignment(Qt::AlignCenter);
    m_figures->setWordWrap(true);
    m_figures->setFont(theme.fontAt(14, 500));
    m_change = new QLabel(this);
    m_change->setObjectName(QStringLiteral("lastSaleChange"));
    m_change->setAlignment(Qt::AlignCenter);
    m_change->setWordWrap(true);
    m_change->setFont(theme.fontAt(34, 800));
    setColor(m_change, kGreen);
    m_reprint = Buttons::outlined(TrContext::tr(parent, QStringLiteral("pos.reprint_last")), this);
    m_reprint->setObjectName(QStringLiteral("reprintLast"));
    m_reprint->setFocusPolicy(Qt::NoFocus);
    m_reprint->setIcon(IconSet::icon(Icon::Printer, theme.scheme.primary));
    connect(m_reprint, &QPushButton::clicked, this, &LastSaleCard::reprintRequested);
    column->addWidget(m_icon);
    column->addWidget(m_status);
    column->addWidget(m_total);
    column->addWidget(m_figures);
    column->addWidget(m_change);
    column->addWidget(m_reprint, 0, Qt::AlignHCenter);
    column->addStretch(1);
}

void LastSaleCard::show(const LastSale& sale, const std::function<QString(double)>& money, bool reprint) {
    const Theme& theme = Theme::of(this);
    const Look look = lookOf(sale.state);
    const int size = theme.px(56);
    m_icon->setPixmap(IconSet::pixmap(look.icon, look.color, size, devicePixelRatioF(), Theme::of(this).direction()));
    m_status->setText(
        TrContext::tr(this, QString::fromLatin1(look.key), {{QStringLiteral("ref"), Fmt::isolated(sale.reference)}}));
    setColor(m_status, look.color);
    const SaleFigures& figures = sale.figures;
    m_total->setText(money(figures.total));
    const QString settled = saleFiguresText(
        figures, [this](const QString& key, const TextParams& p) { return TrContext::tr(this, key, p); }, money);
    m_figures->setVisible(!settled.isEmpty());
    m_figures->setText(settled);
    m_change->setVisible(figures.change > 0);
    m_change->setText(TrContext::tr(this, QStringLiteral("pos.change_due"),
                                    {{QStringLiteral("amount"), Fmt::isolated(money(figures.change))}}));
    m_reprint->setVisible(reprint && sale.receipt.has_value());
}

QString LastSaleCard::statusText() const {
    return m_status->text();
}

QString LastSaleCard::totalText() const {
    return m_total->text();
}

QString LastSaleCard::figuresText() const {
    return m_figures->isHidden() ? QString() : m_figures->text();
}

QString LastSaleCard::changeText() const {
    return m_change->isHidden() ? QString() : m_change->text();
}

bool LastSaleCard::reprintShown() const {
    return !m_reprint->isHidden();
}

}  // namespace corvel
