#include "ui/screens/pos/sale_cart_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/fmt.h"
#include "l10n/s.h"
#include "l10n/tr_context.h"
#include "ui/controls/buttons.h"
#include "ui/theme/pos_look.h"
#include "ui/theme/theme.h"

namespace corvel {

namespace {

constexpr int kUuidRole = Qt::UserRole + 1;

}  // namespace

SaleCartPanel::SaleCartPanel(QWidget* parent) : QWidget(parent) {
    const Theme& theme = Theme::of(this);
    setFixedWidth(theme.px(kWidth));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(theme.px(10), theme.px(10), theme.px(10), theme.px(10));
    column->setSpacing(theme.px(8));

    m_customer = Buttons::outlined(QString(), this);
    m_customer->setFocusPolicy(Qt::NoFocus);
    m_customer->setMinimumHeight(theme.px(48));
    connect(m_customer, &QPushButton::clicked, this, &SaleCartPanel::chooseCustomer);
    column->addWidget(m_customer);

    m_lines = new QListWidget(this);
    m_lines->setFocusPolicy(Qt::NoFocus);
    m_lines->setFrameShape(QFrame::NoFrame);
    m_lines->setWordWrap(false);
    m_lines->setTextElideMode(Qt::ElideRight);
    m_lines->setUniformItemSizes(true);
    m_lines->setSelectionMode(QAbstractItemView::SingleSelection);
    m_lines->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_lines->viewport()->setAutoFillBackground(false);
    m_lines->setStyleSheet(QStringLiteral("QListWidget::item { padding: %1px; border-radius: %2px; }"
                                          "QListWidget::item:selected { background: %3; color: %4; }")
                               .arg(theme.px(6))
                               .arg(theme.px(10))
                               .arg(QStringLiteral("rgba(%1, %2, %3, 40)")
                                        .arg(theme.scheme.primary.red())
                                        .arg(theme.scheme.primary.green())
                                        .arg(theme.scheme.primary.blue()),
                                    theme.scheme.onSurface.name()));
    m_lines->setAutoFillBackground(false);
    connect(m_lines, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { emit lineChosen(item->data(kUuidRole).toString()); });
    column->addWidget(m_lines, 1);

    m_empty = new QLabel(this);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    m_empty->setProperty("role", QStringLiteral("caption"));
    column->addWidget(m_empty, 1);

    auto* totals = new QHBoxLayout();
    m_totalLabel = new QLabel(this);
    m_totalLabel->setFont(theme.fontAt(22, 700));
    m_total = new QLabel(this);
    m_total->setFont(theme.fontAt(28, 800));
    m_total->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    totals->addWidget(m_totalLabel);
    totals->addStretch(1);
    totals->addWidget(m_total);
    column->addLayout(totals);

    m_pay = Buttons::filled(QString(), this);
    m_pay->setFocusPolicy(Qt::NoFocus);
    m_pay->setMinimumHeight(theme.px(58));
    connect(m_pay, &QPushButton::clicked, this, &SaleCartPanel::openPayment);
    column->addWidget(m_pay);
}

void SaleCartPanel::setState(const PosState& state, const PosBootstrap* boot, bool canSell) {
    const Cart& cart = state.cart();
    const QString language = S::of(this).languageCode();
    const QString customer =
        cart.partner ? cart.partner->name() : TrContext::tr(this, QStringLiteral("pos.customer_none"));
    m_customer->setText(customer + QStringLiteral("  F2"));
    const auto money = [&](double amount) {
        return boot ? Fmt::money(amount, boot->currency(), language) : Fmt::number(language, amount);
    };
    const bool included = boot == nullptr || boot->config().taxIncludedDisplay();
    const auto& computed = state.totals().lines;
    // Rows are kept and only their texts change while the lines stay the same, so an edit in a long cart costs
    // little.
    const int count = static_cast<int>(cart.lines.size());
    while (m_lines->count() > count) {
        delete m_lines->takeItem(m_lines->count() - 1);
    }
    while (m_lines->count() < count) {
        new QListWidgetItem(m_lines);
    }
    QListWidgetItem* selected = nullptr;
    for (int i = 0; i < count; ++i) {
        const CartLine& line = cart.lines[static_cast<size_t>(i)];
        const size_t at = static_cast<size_t>(i);
        const double total =
            at < computed.size() ? (included ? computed[at].totalIncluded : computed[at].totalExcluded) : 0.0;
        const double unit = at < computed.size() ? computed[at].unitPrice : line.product.lstPrice();
        QListWidgetItem* item = m_lines->item(i);
        const QString text = line.displayName() + QLatin1Char('\n') + Fmt::qty(line.qty, language) +
                             QStringLiteral(" × ") + money(unit) + QStringLiteral("   =  ") + money(total);
        if (item->text() != text) {
            item->setText(text);
        }
        if (item->data(kUuidRole).toString() != line.uuid) {
            item->setData(kUuidRole, line.uuid);
        }
        const QBrush foreground = line.qty < 0 ? QBrush(StatusColors::danger()) : QBrush();
        if (item->foreground() != foreground) {
            item->setForeground(foreground);
        }
        if (cart.selectedUuid == line.uuid) {
            selected = item;
        }
    }
    if (selected != m_lines->currentItem() || (selected && !selected->isSelected())) {
        if (selected) {
            m_lines->setCurrentItem(selected);
            m_lines->scrollToItem(selected);
        } else {
            m_lines->clearSelection();
        }
    }
    const bool empty = cart.lines.empty();
    m_lines->setVisible(!empty);
    m_empty->setVisible(empty);
    m_empty->setText(TrContext::tr(this, QStringLiteral("pos.cart_empty")) + QStringLiteral("\n\n") +
                     TrContext::tr(this, QStringLiteral("keys.press_f1")));
    m_totalLabel->setText(TrContext::tr(this, QStringLiteral("pos.total")));
    m_total->setText(money(state.totals().total));
    m_pay->setText(TrContext::tr(this, QStringLiteral("pos.pay")) + QStringLiteral("  F12"));
    m_pay->setEnabled(!empty && canSell && !state.busy());
}

int SaleCartPanel::lineCount() const {
    return m_lines->count();
}

void SaleCartPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), PosLook::of(this).panelColor);
}

}  // namespace corvel
