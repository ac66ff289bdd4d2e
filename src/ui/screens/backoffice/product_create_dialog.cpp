/*
 * Collects a new product's details, creates it on the server and, if the box is ticked, adds it to
 * the sale. showCreateProductDialog checks that creation is possible and permitted, then
 * openCreateProductDialog opens a ProductDialog. On submit the widgets are copied into a
 * ProductForm, which validates the text and builds the values to send. The request carries a key
 * that stays the same across retries, and m_saving locks the dialog until the answer comes. By
 * then the dialog may be gone, so the work after the wait is split into what needs it and what
 * does not.
 */
#include "ui/screens/backoffice/product_create_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QShortcut>
#include <QStyle>
#include <QVBoxLayout>

#include "core/float_round.h"
#include "core/fmt.h"
#include "core/spawn.h"
#include "core/text_limits.h"
#include "core/uuid.h"
#include "data/orders/server_act.h"
#include "domain/pos/cart_calculator.h"
#include "l10n/s.h"
#include "state/app_context.h"
#include "state/app_controller.h"
#include "state/app_services.h"
#include "state/pos_controller.h"
#include "ui/controls/button_progress.h"
#include "ui/controls/buttons.h"
#include "ui/controls/choice_box.h"
#include "ui/controls/dialog_card.h"
#include "ui/controls/dialogs.h"
#include "ui/controls/in_view.h"
#include "ui/controls/navigator.h"
#include "ui/controls/route.h"
#include "ui/screens/backoffice/backoffice_context.h"
#include "ui/screens/backoffice/backoffice_widgets.h"
#include "ui/screens/backoffice/card_route.h"
#include "ui/screens/backoffice/product_form.h"
#include "ui/screens/pos/product_tile_model.h"
#include "ui/theme/theme.h"

namespace corvel {

namespace {

// A display_name that is missing or not a string falls back to the plain name. The type is tested
// first because get would throw on a value of another type.
QString displayName(const Product& product) {
    const auto it = product.data().find("display_name");
    return it != product.data().end() && it->is_string() ? QString::fromStdString(it->get<std::string>())
                                                         : product.name();
}

// The Create button, Enter in the price and Control+Enter all go through startSubmit, so the
// single m_saving test in submit covers them all. Cancelling finishes the card with an empty
// value, a created product with true.
class ProductDialog : public DialogCard {
public:
    ProductDialog(BackofficeContext& office, const std::optional<QString>& initialBarcode, QWidget* parent)
        : DialogCard(S::of(parent).t(QStringLiteral("product.create_title")), parent),
          m_office(office),
          m_texts(S::of(parent)) {
        setObjectName(QStringLiteral("productDialog"));
        setDesignWidth(560);
        setBodyScrolls();
        const Theme& theme = Theme::of(this);
        // May be null. The currency symbol is then empty and both choice boxes stay without
        // entries, a case form() allows for.
        const AppState::BootPtr boot = office.appState().boot();
        const QString symbol = boot ? boot->currency().symbol : QString();
        // Digits, "." and "," only: a minus sign cannot be typed.
        auto* amounts = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.,]*")), this);

        m_name = new QLineEdit(this);
        m_name->setObjectName(QStringLiteral("name"));
        m_name->setMaxLength(200);
        body()->addWidget(BackofficeWidgets::labelled(t("product.name") + QStringLiteral(" *"), m_name, this));
        // m_price is still null here. The lambda captures this and reads the member when Enter is
        // pressed, by which time the constructor has set it. The cost field does the same with
        // m_barcode.
        connect(m_name, &QLineEdit::returnPressed, this, [this] { m_price->setFocus(); });

        auto* priceRow = new QHBoxLayout();
        // amountRow hands the line edit back through its last argument and returns the row around
        // it. The row is what gets the label, and m_price must not be used before this call.
        QWidget* price = BackofficeWidgets::amountRow(this, symbol, &m_price);
        m_price->setObjectName(QStringLiteral("price"));
        // The validator filters characters, not numbers: an empty field or "1.,2" gets past it.
        // ProductForm decides on submit whether the text is a usable amount.
        m_price->setValidator(amounts);
        m_price->setFont(theme.fontAt(22, 700));
        connect(m_price, &QLineEdit::returnPressed, this, [this] { startSubmit(); });
        priceRow->addWidget(BackofficeWidgets::labelled(t("product.price") + QStringLiteral(" *"), price, this), 1);
        auto* segments = new QHBoxLayout();
        segments->setSpacing(0);
        m_incl = Buttons::outlined(t("product.price_incl"), this);
        m_incl->setObjectName(QStringLiteral("priceIncl"));
        m_excl = Buttons::outlined(t("product.price_excl"), this);
        m_excl->setObjectName(QStringLiteral("priceExcl"));
        segments->addWidget(m_incl);
        segments->addWidget(m_excl);
        priceRow->addLayout(segments);
        priceRow->setAlignment(segments, Qt::AlignBottom);
        connect(m_incl, &QPushButton::clicked, this, [this] { setIncl(true); });
        connect(m_excl, &QPushButton::clicked, this, [this] { setIncl(false); });
        body()->addLayout(priceRow);

        QWidget* cost = BackofficeWidgets::amountRow(this, symbol, &m_cost);
        m_cost->setObjectName(QStringLiteral("cost"));
        m_cost->setValidator(amounts);
        connect(m_cost, &QLineEdit::returnPressed, this, [this] { m_barcode->setFocus(); });
        body()->addWidget(BackofficeWidgets::labelled(t("product.cost"), cost, this));
        body()->addWidget(BackofficeWidgets::message(t("product.cost_help"), this, "caption"));

        auto* codes = new QHBoxLayout();
        m_barcode = new QLineEdit(initialBarcode.value_or(QString()), this);
        m_barcode->setObjectName(QStringLiteral("barcode"));
        // Codes read left to right even when the interface language runs the other way.
        m_barcode->setLayoutDirection(Qt::LeftToRight);
        m_barcode->setMaxLength(TextLimits::kProductCode);
        codes->addWidget(BackofficeWidgets::labelled(t("product.barcode"), m_barcode, this), 1);
        m_reference = new QLineEdit(this);
        m_reference->setObjectName(QStringLiteral("reference"));
        m_reference->setMaxLength(TextLimits::kProductCode);
        codes->addWidget(BackofficeWidgets::labelled(t("product.reference"), m_reference, this), 1);
        body()->addLayout(codes);

        auto* choices = new QHBoxLayout();
        m_category = new ChoiceBox(this);
        m_category->setObjectName(QStringLiteral("category"));
        m_tax = new ChoiceBox(this);
        m_tax->setObjectName(QStringLiteral("tax"));
        if (boot) {
            for (const auto& [label, id] : ProductForm::categoryChoices(*boot, m_texts)) {
                // The entry for no category carries an invalid QVariant, which form() turns back
                // into an empty optional.
                m_category->addItem(label, id ? QVariant::fromValue<qlonglong>(*id) : QVariant());
            }
            for (const auto& [label, id] : ProductForm::taxChoices(*boot, m_texts)) {
                m_tax->addItem(label, QVariant::fromValue<qlonglong>(id));
            }
        }
        // A box as wide as its longest choice (a default tax named in full) would widen the whole form past the
        // card: each takes its share of the row instead, the tax the larger one, as its names are the longer.
        for (QComboBox* box : {static_cast<QComboBox*>(m_category), static_cast<QComboBox*>(m_tax)}) {
            box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
            // With the policy above, the size hint comes from these 8 characters plus the icon,
            // not from the longest entry. The stretch factors 1 and 2 below then share out the
            // row.
            box->setMinimumContentsLength(8);
        }
        choices->addWidget(BackofficeWidgets::labelled(t("product.category"), m_category, this), 1);
        choices->addWidget(BackofficeWidgets::labelled(t("product.tax"), m_tax, this), 2);
        body()->addLayout(choices);

        m_storable = new QCheckBox(t("product.storable"), this);
        m_storable->setObjectName(QStringLiteral("storable"));
        body()->addWidget(m_storable);
        m_addToCart = new QCheckBox(t("product.add_to_cart"), this);
        m_addToCart->setObjectName(QStringLiteral("addToCart"));
        m_addToCart->setChecked(true);
        body()->addWidget(m_addToCart);

        m_error = BackofficeWidgets::message(QString(), this);
        m_error->setObjectName(QStringLiteral("productError"));
        m_error->setStyleSheet(QStringLiteral("color: %1;").arg(theme.scheme.error.name()));
        m_error->hide();
        body()->addWidget(m_error);
        InView::markError(m_error);

        m_cancel = addButton(ButtonKind::Text, t("common.cancel"));
        m_cancel->setObjectName(QStringLiteral("cancelButton"));
        m_create = addButton(ButtonKind::Filled, t("product.create"));
        m_create->setObjectName(QStringLiteral("createButton"));
        m_createProgress = new ButtonProgress(m_create);
        connect(m_cancel, &QPushButton::clicked, this, [this] {
            if (!m_saving) {
                finishCard(this, {});
            }
        });
        connect(m_create, &QPushButton::clicked, this, [this] { startSubmit(); });
        // Control+Enter submits from anywhere in the dialog.
        for (const QKeySequence& keys :
             {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
            // Qt has one key code for the main Return key and another for the keypad's Enter, so
            // each gets its own shortcut.
            auto* shortcut = new QShortcut(keys, this);
            // The keyboard is normally in one of the fields, so the shortcut has to work for the
            // dialog's children too.
            shortcut->setContext(Qt::WidgetWithChildrenShortcut);
            connect(shortcut, &QShortcut::activated, this, [this] { startSubmit(); });
        }
        // m_priceIncl is already true; the call is there to paint the two segments, so it must
        // come after both buttons exist.
        setIncl(true);
    }

    QWidget* nameField() const { return m_name; }

private:
    QString t(const char* key) const { return m_texts.t(QString::fromLatin1(key)); }

    // Only changes how the typed price is to be read. The number in the field is not converted: 10
    // stays 10 after a switch.
    void setIncl(bool incl) {
        m_priceIncl = incl;
        BackofficeWidgets::paintSegments({m_incl, m_excl}, incl ? m_incl : m_excl);
    }

    // Copies the raw text of the fields. Trimming, parsing and length limits are left to
    // ProductForm.
    ProductForm form() const {
        ProductForm form;
        form.name = m_name->text();
        form.price = m_price->text();
        form.cost = m_cost->text();
        form.barcode = m_barcode->text();
        form.reference = m_reference->text();
        const QVariant category = m_category->currentData();
        form.categoryId = category.isValid() ? std::optional<int64_t>(category.toLongLong()) : std::nullopt;
        // The index is -1 when the box has no entries. Its data would then be invalid and read as
        // 0, so the default taxes are named outright.
        form.taxChoice = m_tax->currentIndex() >= 0 ? m_tax->currentData().toLongLong() : ProductForm::kDefaultTaxes;
        form.priceIncludesTax = m_priceIncl;
        form.isStorable = m_storable->isChecked();
        return form;
    }

    // The error under the form, brought into view (at a large zoom it lies below the fold of the body), the field
    // to correct given the keyboard.
    void showError(const QString& text, QWidget* field = nullptr) {
        // An empty text hides the line and moves nothing, which is how submit wipes the last error
        // before a new try.
        m_error->setText(text);
        m_error->setVisible(!text.isEmpty());
        if (!text.isEmpty()) {
            InView::revealSoon(m_error, field);
        }
    }

    // With no default case, the compiler can warn when a new field is added to the enum and not
    // handled here. A null result means that no field is singled out for correction.
    QWidget* fieldOf(ProductForm::Field field) const {
        switch (field) {
            case ProductForm::Field::name:
                return m_name;
            case ProductForm::Field::price:
                return m_price;
            case ProductForm::Field::cost:
                return m_cost;
        }
        return nullptr;
    }

    // Changes the flag, the buttons and the route's dismissibility together, so that they cannot
    // disagree. A path out of submit that leaves the dialog open after the send must call this
    // with false, or the user can neither retry nor leave.
    void setSaving(bool saving) {
        m_saving = saving;
        m_cancel->setEnabled(!saving);
        m_createProgress->setBusy(saving);
        m_create->setEnabled(!saving);
        if (Route* route = Route::of(this)) {
            route->setDismissible(!saving);
        }
    }

    // Signal handlers cannot await, so the coroutine is handed to the office context to run.
    void startSubmit() { m_office.start(submit(), QStringLiteral("product creation")); }

    // Validates, sends, then reports. Members may be used freely up to the wait on createProduct;
    // after it, only where self has been found non-null. The sale is updated before that test, so
    // a product reaches the cart even when its dialog is gone.
    QCoro::Task<void> submit() {
        if (m_saving) {
            co_return;
        }
        // One snapshot serves the validation, the request and the price comparison after the wait,
        // so all three work on the same input.
        const ProductForm typed = form();
        const auto values = typed.values();
        // The string alternative means the input was refused. The field to correct is asked for
        // separately, as the string does not tell which one it is.
        if (std::holds_alternative<QString>(values)) {
            const std::optional<ProductForm::Field> wrong = typed.invalidField();
            showError(t("product.create_invalid"), wrong ? fieldOf(*wrong) : nullptr);
            co_return;
        }
        QPointer<ProductDialog> self = this;
        // Made at the first submit that passes validation and not reset after a failure, even if
        // the user edits the fields before trying again.
        if (m_uuid.isEmpty()) {
            m_uuid = newUuid();
        }
        const QString uuid = m_uuid;
        // Offline nothing is sent; online, a failure other than Odoo's own refusal may come after Odoo made it.
        const bool sent = m_office.appState().online();
        setSaving(true);
        showError(QString());
        // Texts and tick are copied before the wait because they are needed after it, when the
        // members may have gone with the dialog.
        const S texts = m_texts;
        const bool addToCart = m_addToCart->isChecked();
        // A change of phase may delete this dialog while the server answers, and a sale screen made again meanwhile
        // the context it was opened from: what follows the wait reaches only what lives as long as the application.
        AppContext& app = m_office.app();
        // Starts as an empty object only because it must outlive the try block. It is not read
        // unless createProduct has filled it.
        Product product{Json::object()};
        std::exception_ptr failure;
        try {
            const Json sentValues = std::get<Json>(values);
            product = co_await app.appController().createProduct(sentValues, uuid);
        } catch (...) {
            // Anything thrown is kept and dealt with below. If it escaped from submit instead, the
            // dialog would stay locked in its saving state.
            failure = std::current_exception();
        }
        if (failure) {
            if (self) {
                // The "maybe" text is for a request made online whose outcome is unknown. Offline,
                // or after a failure that rules out an effect, the error itself is shown.
                showError(sent && ServerAct::mayHaveActed(failure) ? texts.t(QStringLiteral("product.create_maybe"))
                                                                   : texts.error(failure));
                // The typed values and m_uuid stay as they are, so the user can simply press
                // Create again.
                setSaving(false);
            }
            co_return;
        }
        PosController& sale = app.posController();
        // The code has served its purpose: left in place, it would prefill the barcode of the next
        // product too.
        sale.clearLastUnknownCode();
        if (addToCart) {
            sale.addProduct(product, 1);
        }
        if (!self) {
            co_return;
        }
        // Looked up before the card is finished. The toasts hang on the navigator, as the card is
        // on its way out.
        QWidget* messages = Navigator::of(this);
        finishCard(this, true);
        // From here on only locals and the static shelfPrice are used, so nothing depends on how
        // long the finished card still exists.
        const double asked = std::get<Json>(values).value("price", 0.0);
        const std::optional<double> sold = shelfPrice(app, product, typed.priceIncludesTax);
        const AppState::BootPtr boot = app.appController().state().boot();
        // For example, with a 21% tax, 10.00 typed with tax is kept as 8.26 and sells at 9.99. At
        // a rounding of 0.01 the two differ, so the toast gives both amounts. When no selling
        // price can be computed, the plain message below is shown.
        if (sold && boot && floatCompare(*sold, asked, boot->currency().rounding) != 0) {
            // Odoo keeps the price before taxes to the cent: a price typed with a tax added on top of it may not
            // come back to the cent, and the cashier is told what the product sells at.
            const auto money = [&](double amount) {
                return Fmt::isolated(Fmt::money(amount, boot->currency(), texts.languageCode()));
            };
            const TextParams params{{QStringLiteral("name"), displayName(product)},
                                    {QStringLiteral("price"), money(*sold)},
                                    {QStringLiteral("typed"), money(asked)}};
            showToast(messages, texts.t(QStringLiteral("product.created_price"), params), false, true);
            co_return;
        }
        const TextParams params{{QStringLiteral("name"), displayName(product)}};
        showToast(messages, texts.t(QStringLiteral("product.created"), params));
    }

    // The price the new product sells at, with its taxes or without them as the price was typed; none before the
    // point of sale's prices can be computed.
    static std::optional<double> shelfPrice(AppContext& app, const Product& product, bool taxIncluded) {
        const CartCalculator* calculator = app.posController().calculator();
        const AppState::BootPtr boot = app.appController().state().boot();
        if (calculator == nullptr || !boot) {
            return std::nullopt;
        }
        return ProductTileModel::displayUnitPrice(*calculator, product, *boot, std::nullopt, std::nullopt, taxIncluded);
    }

    // Not owned. submit stops using it once its wait begins and goes on with the application's own
    // objects.
    BackofficeContext& m_office;
    S m_texts;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_price = nullptr;
    QLineEdit* m_cost = nullptr;
    QLineEdit* m_barcode = nullptr;
    QLineEdit* m_reference = nullptr;
    QPushButton* m_incl = nullptr;
    QPushButton* m_excl = nullptr;
    QComboBox* m_category = nullptr;
    QComboBox* m_tax = nullptr;
    QCheckBox* m_storable = nullptr;
    QCheckBox* m_addToCart = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_create = nullptr;
    ButtonProgress* m_createProgress = nullptr;
    bool m_priceIncl = true;
    // Written only by setSaving. It stays true after a success, so a late Control+Enter on the
    // closing card does not send again.
    bool m_saving = false;
    // The product's own key, given once: every try of this dialog sends it, so that a try whose answer was lost and
    // the next one make one product.
    QString m_uuid;
};

}  // namespace

// office by reference on purpose: whoever starts the flow holds the context until the flow ends.
QCoro::Task<void> openCreateProductDialog(QWidget* context, BackofficeContext& office,
                                          std::optional<QString> initialBarcode) {
    auto* dialog = new ProductDialog(office, initialBarcode, Navigator::of(context));
    // Passes no result on: the caller learns only that the dialog has closed.
    co_await openCard(context, dialog, dialog->nameField(), QVariant());
}

// office by reference on purpose: whoever starts the flow holds the context until the flow ends.
QCoro::Task<void> showCreateProductDialog(QWidget* context, BackofficeContext& office) {
    // The permission check below may take a while, and the screen may be destroyed during it.
    QPointer<QWidget> screen = context;
    const S texts = S::of(context);
    PosController& sale = office.posController();
    // The two checks that need no wait come first, so nobody is asked for a permission that could
    // not be used.
    if (!sale.canCreateProduct()) {
        showToast(context, texts.t(QStringLiteral("product.create_disabled")), false, true);
        co_return;
    }
    if (!office.appState().online()) {
        showToast(context, texts.t(QStringLiteral("product.create_offline")), false, true);
        co_return;
    }
    const bool allowed = co_await office.ensurePermission(context, Perm::productCreate);
    if (!allowed || !screen) {
        co_return;
    }
    // Read only after the permission wait, so it is the last unknown code as it stands now, if
    // there is one.
    co_await openCreateProductDialog(screen, office, sale.lastUnknownCode());
}

}  // namespace corvel
