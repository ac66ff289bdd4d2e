#include "ui/screens/pos/open_price_dialog.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>
#include <algorithm>

#include "data/models/pos_bootstrap.h"
#include "l10n/tr_context.h"
#include "state/app_context.h"
#include "state/app_controller.h"
#include "state/pos_controller.h"
#include "ui/controls/choice_box.h"
#include "ui/controls/content_scroll.h"
#include "ui/controls/icon_buttons.h"
#include "ui/controls/icon_set.h"
#include "ui/controls/in_view.h"
#include "ui/controls/navigator.h"
#include "ui/controls/numeric_keypad.h"
#include "ui/controls/route.h"
#include "ui/screens/common/permission_guard.h"
#include "ui/screens/common/screen_layout.h"
#include "ui/screens/common/screen_tasks.h"
#include "ui/theme/theme.h"

namespace corvel {

namespace {

QLineEdit* numberField(QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.,-]*")), field));
    field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    field->setLayoutDirection(Qt::LeftToRight);
    return field;
}

}  // namespace

OpenPriceDialog::OpenPriceDialog(AppContext& app, std::vector<Product> products, QWidget* parent)
    : DialogCard(TrContext::tr(parent, QStringLiteral("pos.open_price")), parent),
      m_app(app),
      m_products(std::move(products)) {
    setObjectName(QStringLiteral("openPriceDialog"));
    setDesignWidth(720);
    const Theme& theme = Theme::of(this);
    auto* row = new QHBoxLayout();
    row->setSpacing(theme.px(16));
    // The form beside the keypad: all of it where the window has room, scrolling where a large zoom leaves it
    // short (the keypad beside it keeps its keys in view).
    auto* formScroll = new ContentScroll(QStringLiteral("openPriceForm"), this);
    QWidget* formContent = formScroll->widget();
    auto* form = new QVBoxLayout(formContent);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(theme.px(4));
    const auto caption = [this](const QString& key) {
        return ScreenLayout::label(QStringLiteral("caption"), TrContext::tr(this, key), this, false);
    };
    if (m_products.size() > 1) {
        form->addWidget(caption(QStringLiteral("pos.open_price_product")));
        m_productBox = new ChoiceBox(this);
        m_productBox->setObjectName(QStringLiteral("openPriceProduct"));
        for (const Product& product : m_products) {
            m_productBox->addItem(product.name());
        }
        connect(m_productBox, &QComboBox::currentIndexChanged, this, [this](int index) {
            if (index >= 0) {
                m_chosen = static_cast<size_t>(index);
            }
        });
        form->addWidget(m_productBox);
        form->addSpacing(theme.px(12));
    }
    form->addWidget(caption(QStringLiteral("pos.open_price_amount")));
    m_price = numberField(this);
    m_price->setObjectName(QStringLiteral("openPriceAmount"));
    m_price->setFont(theme.fontAt(28, 700));
    form->addWidget(m_price);
    m_error = ScreenLayout::coloured(QString(), theme.scheme.error, this);
    m_error->setObjectName(QStringLiteral("openPriceError"));
    m_error->hide();
    form->addWidget(m_error);
    InView::markError(m_error);
    form->addSpacing(theme.px(12));
    form->addWidget(caption(QStringLiteral("pos.open_price_description")));
    m_description = new QLineEdit(this);
    m_description->setObjectName(QStringLiteral("openPriceDescription"));
    m_description->setPlaceholderText(TrContext::tr(this, QStringLiteral("pos.open_price_default")));
    m_description->setMaxLength(200);
    form->addWidget(m_description);
    auto* count = ScreenLayout::label(QStringLiteral("caption"), QStringLiteral("0/200"), this, false);
    count->setAlignment(Qt::AlignTrailing);
    form->addWidget(count);
    connect(m_description, &QLineEdit::textChanged, count,
            [count](const QString& text) { count->setText(QStringLiteral("%1/200").arg(text.size())); });
    form->addWidget(caption(QStringLiteral("pos.qty")));
    m_qty = numberField(this);
    m_qty->setObjectName(QStringLiteral("openPriceQty"));
    m_qty->setText(m_entry.qty());
    form->addWidget(m_qty);
    form->addStretch(1);
    row->addWidget(formScroll, 1);

    // The keypad's column shares the row with the form: its design width where the card has it, narrower on a
    // small window at a large zoom (the card is then as wide as the window), never under a finger's keys.
    auto* padColumn = new QWidget(this);
    padColumn->setObjectName(QStringLiteral("keypadColumn"));
    padColumn->setMaximumWidth(theme.px(kKeypadWidth));
    padColumn->setMinimumWidth(std::min(theme.px(kKeypadWidth), kKeypadLeast));
    auto* pad = new QVBoxLayout(padColumn);
    pad->setContentsMargins(0, 0, 0, 0);
    pad->setSpacing(theme.px(6));
    m_keypadLabel = ScreenLayout::label(QStringLiteral("title"), QString(), this, false);
    m_keypadLabel->setObjectName(QStringLiteral("keypadTarget"));
    pad->addWidget(m_keypadLabel);
    QPushButton* sign = Buttons::make(ButtonKind::Key, QStringLiteral("±"), this);
    sign->setObjectName(QStringLiteral("signButton"));
    sign->setFont(theme.fontAt(22, 500));
    sign->setFocusPolicy(Qt::NoFocus);
    connect(sign, &QPushButton::clicked, this, [this] {
        m_entry.toggleSign();
        keypadChanged(m_entry.targetText());
    });
    // The sign sits beside the backspace: a row of its own would take the height the keys need at a large zoom.
    m_keypad = new NumericKeypad(
        QString(), [this](const QString& text) { keypadChanged(text); }, true, {sign}, this);
    // A short window at a large zoom: the keys give way rather than lie over each other.
    m_keypad->setShrinkable(true);
    // Shorter still, the backspace and the sign take a column beside the digits.
    m_keypad->setFoldsExtras(true);
    // The keypad's heading gives its line to the keys there: the form shows which field has the focus.
    connect(m_keypad, &NumericKeypad::extrasFoldedChanged, m_keypadLabel,
            [this](bool folded) { m_keypadLabel->setVisible(!folded); });
    pad->addWidget(m_keypad);
    pad->addStretch(1);
    // Equal shares: the form keeps room for its fields while the keypad narrows down to its least.
    row->addWidget(padColumn, 1);
    body()->addLayout(row);

    QPushButton* cancel = addButton(ButtonKind::Text, TrContext::tr(this, QStringLiteral("common.cancel")));
    cancel->setObjectName(QStringLiteral("cancelButton"));
    connect(cancel, &QPushButton::clicked, this, [this] {
        if (Route* route = Route::of(this)) {
            route->cancel();
        }
    });
    QPushButton* add = addButton(ButtonKind::Filled, TrContext::tr(this, QStringLiteral("pos.open_price_add")));
    add->setObjectName(QStringLiteral("addButton"));
    IconButtons::setIcon(add, Icon::AddCart);
    connect(add, &QPushButton::clicked, this, &OpenPriceDialog::submit);

    connect(m_price, &QLineEdit::textEdited, this, [this](const QString& text) { m_entry.setPrice(text); });
    connect(m_qty, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_entry.setQty(text);
        redrawKeypad();
    });
    m_price->installEventFilter(this);
    m_qty->installEventFilter(this);
    installEventFilter(this);
    redrawKeypad();
}

bool OpenPriceDialog::eventFilter(QObject* watched, QEvent* event) {
    // A tap counts as well as the focus: it chooses the field even while the window is not the active one.
    const bool chosen = event->type() == QEvent::FocusIn || event->type() == QEvent::MouseButtonPress;
    if (chosen && (watched == m_price || watched == m_qty)) {
        m_entry.focused(watched == m_qty ? OpenPriceEntry::Field::quantity : OpenPriceEntry::Field::price);
        redrawKeypad();
    }
    // Enter in a field (which lets the key through) or anywhere else in the dialog submits, once.
    if (watched == this && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (enter && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            submit();
            return true;
        }
    }
    return DialogCard::eventFilter(watched, event);
}

void OpenPriceDialog::keypadChanged(const QString& text) {
    m_entry.keypad(text);
    QLineEdit* target = m_entry.keypadTarget() == OpenPriceEntry::Field::quantity ? m_qty : m_price;
    target->setText(text);
    target->setCursorPosition(static_cast<int>(text.size()));
    showError();
    redrawKeypad();
}

void OpenPriceDialog::redrawKeypad() {
    const bool onQty = m_entry.keypadTarget() == OpenPriceEntry::Field::quantity;
    m_keypadLabel->setText(
        TrContext::tr(this, onQty ? QStringLiteral("pos.qty") : QStringLiteral("pos.open_price_amount")));
    m_keypad->setText(m_entry.keypadText());
}

void OpenPriceDialog::showError() {
    const QString before = m_error->isVisible() ? m_error->text() : QString();
    m_error->setVisible(m_entry.errorKey().has_value());
    m_error->setText(m_entry.errorKey() ? TrContext::tr(this, *m_entry.errorKey()) : QString());
    // The form scrolls beside the keypad at a large zoom: a new error is brought into view (the keys stay put).
    if (m_error->isVisible() && m_error->text() != before) {
        InView::revealSoon(m_error);
    }
}

void OpenPriceDialog::submit() {
    if (m_submitting) {
        return;
    }
    const std::optional<OpenPriceEntry::Line> line = m_entry.submit();
    showError();
    if (!line) {
        return;
    }
    const Product product = m_products.at(m_chosen);
    const QString name =
        OpenPriceEntry::lineName(m_description->text(), TrContext::tr(this, QStringLiteral("pos.open_price_default")));
    m_submitting = true;
    startScreenTask(
        m_app,
        [](QPointer<OpenPriceDialog> self, AppContext& app, Product product, QString name,
           OpenPriceEntry::Line line) -> QCoro::Task<void> {
            // A negative quantity is a return: it asks what the return button asks.
            if (const std::optional<Perm> perm = PosController::permissionForAdd(line.qty)) {
                const bool allowed = co_await PermissionGuard::ensurePermission(self, app, *perm);
                if (!allowed) {
                    if (self) {
                        self->m_submitting = false;
                    }
                    co_return;
                }
            }
            if (!self) {
                co_return;
            }
            self->m_submitting = false;
            if (app.posController().addOpenPrice(product, name, line.price, line.qty)) {
                if (Route* route = Route::of(self)) {
                    route->finish(true);
                }
            }
        }(this, m_app, product, name, *line),
        QStringLiteral("open price"));
}

QCoro::Task<void> OpenPriceDialog::show(QWidget* context, AppContext& app) {
    QPointer<QWidget> caller = context;
    PosController& pos = app.posController();
    // Nothing to sell at an open price: said before a manager is asked for a validation that could not help.
    if (pos.openPriceProducts().empty()) {
        const AppState::BootPtr boot = app.appController().state().boot();
        const bool keySent = boot && boot->config().data().contains("corvel_open_price_product_ids");
        pos.say(keySent ? QStringLiteral("pos.open_price_none") : QStringLiteral("pos.open_price_module"));
        co_return;
    }
    const bool allowed = co_await PermissionGuard::ensurePermission(context, app, Perm::openPrice);
    Navigator* nav = caller ? Navigator::of(caller) : nullptr;
    if (!allowed || nav == nullptr) {
        co_return;
    }
    std::vector<Product> products = pos.openPriceProducts();
    if (products.empty()) {
        co_return;
    }
    auto* dialog = new OpenPriceDialog(app, std::move(products), nav);
    auto* route = new Route(Route::Kind::Dialog, dialog);
    route->setInitialFocus(dialog->priceField());
    co_await nav->push(route);
}

}  // namespace corvel
