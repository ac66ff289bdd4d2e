#include "ui/screens/pos/last_sale_card.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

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
    // The card's least height is its own (minimumSizeHint), not its parts' at full size: fit() shrinks them to it.
    column->setSizeConstraint(QLayout::SetNoConstraint);
    column->setContentsMargins(theme.px(12), theme.px(4), theme.px(12), theme.px(4));
    column->addStretch(1);
    m_icon = new QLabel(this);
    m_icon->setAlignment(Qt::AlignCenter);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("lastSaleStatus"));
    m_status->setAlignment(Qt::AlignCenter);
    // A long status (the offline one and its reference) goes on to a second line rather than shrinking alone.
    m_status->setWordWrap(true);

    m_total = new QLabel(this);
    m_total->setAlignment(Qt::AlignCenter);

    m_figures = new QLabel(this);
    m_figures->setObjectName(QStringLiteral("lastSaleFigures"));
    m_figures->setAlignment(Qt::AlignCenter);
    m_figures->setWordWrap(true);
    m_change = new QLabel(this);
    m_change->setObjectName(QStringLiteral("lastSaleChange"));
    m_change->setAlignment(Qt::AlignCenter);

    setColor(m_change, kGreen);
    // The two figures the cashier reads aloud: never cut, nor scrolled out of sight.
    m_total->setProperty("alwaysWhole", true);
    m_change->setProperty("alwaysWhole", true);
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
    fit();
}

QSize LastSaleCard::minimumSizeHint() const {
    // The card fits its figures to the room it gets (fit): its holder never needs to scroll it.
    const Theme& theme = Theme::of(this);
    return QSize(theme.px(120), theme.px(48));
}

int LastSaleCard::wholeHeight() const {
    return m_wholeHeight;
}

void LastSaleCard::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fit();
}

void LastSaleCard::applyScale(double scale) {
    const Theme& theme = Theme::of(this);
    const auto set = [](QLabel* label, const QFont& font) {
        if (label->font() != font) {
            label->setFont(font);
        }
    };
    set(m_status, theme.fontAt(16 * scale, 600));
    set(m_total, theme.fontAt(26 * scale, 700));
    set(m_figures, theme.fontAt(14 * scale, 500));
    set(m_change, theme.fontAt(34 * scale, 800));
    // The icon goes first: it tells nothing the status's colour does not.
    m_icon->setVisible(scale >= 1.0 && !m_icon->pixmap().isNull());
}

void LastSaleCard::applyParts(int dropped) {
    // Left out first when the card is short (a large zoom in a short window), in this order: how the sale was
    // settled, the status and its reference, the reprint button (Ctrl+P still reprints). The total and the change
    // always stay.
    m_figures->setVisible(m_wantFigures && dropped < 1);
    m_status->setVisible(dropped < 2);
    m_reprint->setVisible(m_wantReprint && dropped < 3);
    m_change->setVisible(m_wantChange);
}

bool LastSaleCard::fits() const {
    const QMargins margins = layout()->contentsMargins();
    const int room = width() - margins.left() - margins.right();
    const auto wide = [room](const QLabel* label) {
        return label->isHidden() || label->fontMetrics().horizontalAdvance(label->text()) <= room;
    };
    layout()->invalidate();
    const int needed =
        layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width()) : layout()->totalMinimumSize().height();
    return wide(m_total) && wide(m_change) && needed <= height();
}

void LastSaleCard::fit() {
    // The total and the change each stay whole on their one line, the status and its reference whole on as many
    // lines as it takes, at the largest size the card's width and height allow.
    constexpr int kParts = 3;
    // Measured with the labels' own fonts at full size: an Arabic fallback font stands taller than the theme's.
    applyScale(1.0);
    const QMargins margins = layout()->contentsMargins();
    m_wholeHeight = m_total->sizeHint().height() + margins.top() + margins.bottom() +
                    (m_wantChange ? m_change->sizeHint().height() + layout()->spacing() : 0);
    for (int dropped = 0; dropped <= kParts; ++dropped) {
        applyParts(dropped);
        const double floor = dropped < kParts ? kReadable : kSmallest;
        for (double scale = 1.0;; scale -= 0.05) {
            applyScale(scale);
            if (fits()) {
                return;
            }
            if (scale <= floor) {
                break;
            }
        }
    }
}

void LastSaleCard::show(const LastSale& sale, const std::function<QString(double)>& money, bool reprint) {
    const Theme& theme = Theme::of(this);
    Look look = sale.paymentNotRecorded ? Look{kRed, Icon::Close, "pos.last_sale_not_recorded"} : lookOf(sale.state);
    QString status =
        TrContext::tr(this, QString::fromLatin1(look.key), {{QStringLiteral("ref"), Fmt::isolated(sale.reference)}});
    // A receipt the stopped program never printed: said here, where the sale is named and reprinted, for as long
    // as it is owed (the notice at the start goes in seconds).
    if (sale.receiptOwed) {
        look.color = kOrange;
        look.icon = Icon::Printer;
        status += QLatin1Char('\n') + TrContext::tr(this, QStringLiteral("pos.last_sale_receipt_owed"));
    }
    const int size = theme.px(56);
    m_icon->setPixmap(IconSet::pixmap(look.icon, look.color, size, devicePixelRatioF(), Theme::of(this).direction()));
    m_status->setText(status);
    setColor(m_status, look.color);
    const SaleFigures& figures = sale.figures;
    m_total->setText(money(figures.total));
    const QString settled = saleFiguresText(
        figures, [this](const QString& key, const TextParams& p) { return TrContext::tr(this, key, p); }, money);
    m_wantFigures = !settled.isEmpty();
    m_figures->setText(settled);
    m_wantChange = figures.change > 0;
    m_change->setText(TrContext::tr(this, QStringLiteral("pos.change_due"),
                                    {{QStringLiteral("amount"), Fmt::isolated(money(figures.change))}}));
    m_wantReprint = reprint && sale.receipt.has_value();
    fit();
}

QString LastSaleCard::statusText() const {
    return m_status->text();
}

QString LastSaleCard::totalText() const {
    return m_total->text();
}

QString LastSaleCard::figuresText() const {
    return m_wantFigures ? m_figures->text() : QString();
}

QString LastSaleCard::changeText() const {
    return m_wantChange ? m_change->text() : QString();
}

bool LastSaleCard::reprintShown() const {
    return m_wantReprint;
}

}  // namespace corvel
