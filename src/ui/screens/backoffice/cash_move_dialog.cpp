#include "ui/screens/backoffice/cash_move_dialog.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>

#include "core/fmt.h"
#include "core/spawn.h"
#include "core/text_limits.h"
#include "l10n/s.h"
#include "state/app_context.h"
#include "state/app_controller.h"
#include "state/app_services.h"
#include "ui/controls/buttons.h"
#include "ui/controls/dialog_card.h"
#include "ui/controls/dialogs.h"
#include "ui/controls/error_banner.h"
#include "ui/controls/in_view.h"
#include "ui/controls/navigator.h"
#include "ui/controls/route.h"
#include "ui/screens/backoffice/backoffice_context.h"
#include "ui/screens/backoffice/backoffice_widgets.h"
#include "ui/screens/backoffice/card_route.h"
#include "ui/screens/backoffice/cash_move_form.h"
#include "ui/theme/theme.h"

namespace corvel {

namespace {

class CashMoveDialog : public DialogCard {
public:
    CashMoveDialog(BackofficeContext& office, const QString& symbol, QWidget* parent)
        : DialogCard(S::of(parent).t(QStringLiteral("cash.title")), parent), m_office(office), m_texts(S::of(parent)) {
        setObjectName(QStringLiteral("cashMoveDialog"));
        // Wide enough for both directions' keys with the touch mode's padding.
        setDesignWidth(480);
        // At a large zoom on a laptop the fields and the reserved error lines are taller than the window.
        setBodyScrolls();
        auto* directions = new QHBoxLayout();
        directions->setSpacing(0);
        auto* group = new QButtonGroup(this);
        const auto segment = [&](const char* key, const char* name, const QString& sign) {
            QPushButton* button = Buttons::outlined(sign + QStringLiteral("  ") + t(key), this);
            button->setObjectName(QString::fromLatin1(name));
            button->setCheckable(true);
            group->addButton(button);
            directions->addWidget(button, 1);
            return button;
        };
        m_in = segment("cash.in", "directionIn", QStringLiteral("+"));
        m_out = segment("cash.out", "directionOut", QStringLiteral("−"));
        m_in->setChecked(true);
        connect(group, &QButtonGroup::buttonToggled, this, [this] { paintDirection(); });
        body()->addLayout(directions);
        QWidget* row = BackofficeWidgets::amountRow(this, symbol, &m_amount);
        m_amount->setObjectName(QStringLiteral("amount"));
        body()->addWidget(BackofficeWidgets::labelled(t("cash.amount"), row, this));
        m_reason = new QLineEdit(this);
        m_reason->setObjectName(QStringLiteral("reason"));
        m_reason->setMaxLength(TextLimits::kCashReason);
        body()->addWidget(BackofficeWidgets::labelled(t("cash.reason"), m_reason, this));
        m_error = new ErrorBanner(this);
        m_error->setObjectName(QStringLiteral("cashError"));
        // An error must not move the fields and buttons under the cashier's finger.
        m_error->reserveLines(2);
        m_error->hide();
        body()->addWidget(m_error);
        m_cancel = addButton(ButtonKind::Text, t("common.cancel"));
        m_cancel->setObjectName(QStringLiteral("cancelButton"));
        m_confirm = addButton(ButtonKind::Filled, t("common.confirm"));
        m_confirm->setObjectName(QStringLiteral("confirmButton"));
        connect(m_cancel, &QPushButton::clicked, this, [this] { finishCard(this, {}); });
        connect(m_confirm, &QPushButton::clicked, this,
                [this] { m_office.start(submit(), QStringLiteral("cash move")); });
        connect(m_reason, &QLineEdit::returnPressed, m_confirm, &QPushButton::click);
        paintDirection();
    }

    QWidget* amountField() const { return m_amount; }

private:
    QString t(const char* key) const { return m_texts.t(QString::fromLatin1(key)); }

    void paintDirection() { BackofficeWidgets::paintSegments({m_in, m_out}, m_in->isChecked() ? m_in : m_out); }

    void setBusy(bool busy) {
        m_busy = busy;
        m_confirm->setEnabled(!busy);
        m_cancel->setEnabled(!busy);
        if (Route* route = Route::of(this)) {
            route->setDismissible(!busy);
        }
    }

    QCoro::Task<void> submit() {
        if (m_busy) {
            co_return;
        }
        const std::optional<CashMoveForm> form = CashMoveForm::read(m_amount->text(), m_reason->text());
        if (!form) {
            m_error->setErrorKey(QStringLiteral("cash.err_invalid"));
            m_error->show();
            // The field to correct: the amount unless it reads as above 0, else the reason.
            const std::optional<double> amount = Fmt::parseNumber(m_amount->text());
            InView::revealSoon(m_error, amount && *amount > 0 ? m_reason : m_amount);
            co_return;
        }
        QPointer<CashMoveDialog> self = this;
        // Closing now would let the move be typed and sent again while the first one may already stand.
        setBusy(true);
        const QString type = m_out->isChecked() ? QStringLiteral("out") : QStringLiteral("in");
        std::exception_ptr failure;
        try {
            co_await m_office.appController().cashMove(type, form->reason, form->amount);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self) {
            co_return;
        }
        if (failure) {
            m_error->setError(failure);
            m_error->show();
            setBusy(false);
            co_return;
        }
        QWidget* messages = Navigator::of(this);
        finishCard(this, true);
        showToast(messages, t("cash.done"));
    }

    BackofficeContext& m_office;
    S m_texts;
    QPushButton* m_in = nullptr;
    QPushButton* m_out = nullptr;
    QLineEdit* m_amount = nullptr;
    QLineEdit* m_reason = nullptr;
    ErrorBanner* m_error = nullptr;
    QPushButton* m_confirm = nullptr;
    QPushButton* m_cancel = nullptr;
    bool m_busy = false;
};

}  // namespace

// office by reference on purpose: whoever starts the flow holds the context until the flow ends.
QCoro::Task<void> showCashMoveDialog(QWidget* context, BackofficeContext& office) {
    const S texts = S::of(context);
    const AppState::BootPtr boot = office.appState().boot();
    if (!boot || !boot->user().canCashMove()) {
        const QString title = texts.t(QStringLiteral("cash.title"));
        const QString message = texts.t(QStringLiteral("err.api.CASH_MOVE_FORBIDDEN"));
        co_await infoDialog(context, title, message);
        co_return;
    }
    auto* dialog = new CashMoveDialog(office, boot->currency().symbol, Navigator::of(context));
    co_await openCard(context, dialog, dialog->amountField(), QVariant());
}

}  // namespace corvel
