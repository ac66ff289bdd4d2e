/*
 * Collects a customer's details in a dialog and has the application controller create the partner,
 * handing it back to the coroutine that opened the dialog. The static show() pushes the form on a
 * route and waits; save() checks the name, marks the form busy and starts a task that outlives the
 * call. On success the task fills the shared result and finishes the route, which lets show()
 * return it. On failure the form stays open with its texts and its key, ready for another try.
 */
#include "ui/screens/pos/new_customer_form.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "core/text_limits.h"
#include "core/uuid.h"
#include "data/orders/server_act.h"
#include "l10n/tr_context.h"
#include "state/app_context.h"
#include "state/app_controller.h"
#include "ui/controls/error_banner.h"
#include "ui/controls/in_view.h"
#include "ui/controls/navigator.h"
#include "ui/controls/route.h"
#include "ui/screens/common/screen_layout.h"
#include "ui/screens/common/screen_tasks.h"
#include "ui/screens/pos/customer_search.h"
#include "ui/theme/theme.h"

namespace corvel {

NewCustomerForm::NewCustomerForm(AppContext& app, QWidget* parent)
    : DialogCard(TrContext::tr(parent, QStringLiteral("cust.create")), parent), m_app(app) {
    setObjectName(QStringLiteral("newCustomerForm"));
    setDesignWidth(480);
    setBodyScrolls();
    const Theme& theme = Theme::of(this);

    auto* types = new QHBoxLayout();
    types->setSpacing(0);
    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    m_person = Buttons::outlined(TrContext::tr(this, QStringLiteral("cust.person")), this);
    m_company = Buttons::outlined(TrContext::tr(this, QStringLiteral("cust.company")), this);
    m_person->setObjectName(QStringLiteral("personType"));
    m_company->setObjectName(QStringLiteral("companyType"));
    // The chosen kind is drawn filled, the other outlined: one height for both, or the row would step.
    const int kindHeight =
        theme.px(std::max(theme.touchSizes.filledButton.height(), theme.touchSizes.outlinedButton.height()));
    for (QPushButton* button : {m_person, m_company}) {
        button->setFixedHeight(kindHeight);
        button->setCheckable(true);
        group->addButton(button);
        types->addWidget(button, 1);
    }
    // The chosen part is drawn filled, the other outlined.
    const auto choose = [this](const QString& type) {
        m_companyType = type;
        for (QPushButton* button : {m_person, m_company}) {
            // True when the button and the type agree: for "person", the company button gives true
            // == false, so it is not chosen, and the person button gives false == false, so it is.
            const bool chosen = (button == m_company) == (type == QLatin1String("company"));
            button->setChecked(chosen);
            button->setProperty(
                "kind", QString::fromLatin1(Buttons::kindName(chosen ? ButtonKind::Filled : ButtonKind::Outlined)));
            // Qt does not re-evaluate style sheet rules when a dynamic property changes; without
            // unpolish and polish the button would keep its former look.
            button->style()->unpolish(button);
            button->style()->polish(button);
        }
    };
    choose(m_companyType);
    connect(m_person, &QPushButton::clicked, this, [choose] { choose(QStringLiteral("person")); });
    connect(m_company, &QPushButton::clicked, this, [choose] { choose(QStringLiteral("company")); });
    body()->addLayout(types);
    // The layout puts its own spacing between the two rows as well, so it is subtracted here to
    // make the whole gap 12 design pixels.
    body()->addSpacing(theme.px(12) - body()->spacing());

    // Builds a caption above an edit and registers the edit under its key, which also forms the
    // caption's translation key and the object name. It holds theme by reference, so it must not
    // be kept beyond the constructor.
    const auto makeField = [this, &theme](const QString& key, bool leftToRight, Qt::InputMethodHints hints) {
        auto* column = new QVBoxLayout();
        column->setSpacing(theme.px(4));
        column->addWidget(ScreenLayout::label(QStringLiteral("caption"),
                                              TrContext::tr(this, QStringLiteral("cust.field_") + key), this, false));
        auto* edit = new QLineEdit(this);
        edit->setObjectName(key + QStringLiteral("Field"));
        edit->setMaxLength(TextLimits::kCustomerField);
        edit->setInputMethodHints(hints);
        // Phone, email, zip and VAT number read left to right even where the interface runs right
        // to left.
        if (leftToRight) {
            edit->setLayoutDirection(Qt::LeftToRight);
        }
        connect(edit, &QLineEdit::returnPressed, this, &NewCustomerForm::save);
        column->addWidget(edit);
        column->addSpacing(theme.px(10) - column->spacing());
        m_fields[key] = edit;
        return column;
    };
    body()->addLayout(makeField(QStringLiteral("name"), false, Qt::ImhNone));
    body()->addLayout(makeField(QStringLiteral("phone"), true, Qt::ImhDialableCharactersOnly));
    body()->addLayout(makeField(QStringLiteral("email"), true, Qt::ImhEmailCharactersOnly));
    body()->addLayout(makeField(QStringLiteral("street"), false, Qt::ImhNone));
    auto* place = new QHBoxLayout();
    place->setSpacing(theme.px(8));
    place->addLayout(makeField(QStringLiteral("zip"), true, Qt::ImhNone), 1);
    place->addLayout(makeField(QStringLiteral("city"), false, Qt::ImhNone), 2);
    body()->addLayout(place);
    body()->addLayout(makeField(QStringLiteral("vat"), true, Qt::ImhNone));
    m_banner = new ErrorBanner(this);
    m_banner->hide();
    body()->addWidget(m_banner);

    QPushButton* cancel = addButton(ButtonKind::Text, TrContext::tr(this, QStringLiteral("common.cancel")));
    cancel->setObjectName(QStringLiteral("cancelButton"));
    connect(cancel, &QPushButton::clicked, this, [this] {
        if (Route* route = Route::of(this)) {
            route->cancel();
        }
    });
    m_save = addButton(ButtonKind::Filled, TrContext::tr(this, QStringLiteral("common.save")));
    m_save->setObjectName(QStringLiteral("saveButton"));
    connect(m_save, &QPushButton::clicked, this, &NewCustomerForm::save);
}

// While a request runs, the form can be neither saved again nor dismissed, as closing it would
// leave nobody to receive the created customer.
void NewCustomerForm::setBusy(bool busy) {
    m_busy = busy;
    m_save->setEnabled(!busy);
    if (Route* route = Route::of(this)) {
        route->setDismissible(!busy);
    }
}

void NewCustomerForm::save() {
    // Enter in a field comes here without passing the save button, so disabling the button alone
    // would not stop a second request.
    if (m_busy) {
        return;
    }
    // Trimming only decides whether the name is empty: three spaces are refused, but the texts
    // gathered below are passed on as typed.
    if (m_fields.at(QStringLiteral("name"))->text().trimmed().isEmpty()) {
        m_banner->setErrorKey(QStringLiteral("cust.err_name"));
        m_banner->show();
        // Below the fold of the body at a large zoom, the error would leave "Save" seeming to do nothing.
        InView::revealSoon(m_banner, m_fields.at(QStringLiteral("name")));
        return;
    }
    std::map<QString, QString> texts;
    for (const auto& [key, edit] : m_fields) {
        texts[key] = edit->text();
    }
    Json values = CustomerSearch::newCustomerValues(texts, m_companyType);
    // A retry reads the fields afresh but keeps this key, even if the texts were edited in
    // between.
    if (m_uuid.isEmpty()) {
        m_uuid = newUuid();
    }
    setBusy(true);
    m_banner->hide();
    // Offline nothing is sent; online, a failure other than Odoo's own refusal may come after Odoo made the customer.
    const bool sent = m_app.appController().state().online();
    // The lambda captures nothing and takes all it needs as parameters, because a coroutine keeps
    // its parameters in its own frame while captures would die with the temporary lambda. The key
    // is copied, not moved, since the next try needs it.
    startScreenTask(
        m_app,
        [](QPointer<NewCustomerForm> self, AppController& controller, Json values, QString uuid,
           bool sent) -> QCoro::Task<void> {
            try {
                Partner created = co_await controller.createPartner(std::move(values), std::move(uuid));
                // The form may have been destroyed during the wait. The result is set before the
                // route finishes, because show() reads it once the route is done. Busy stays on,
                // so no second save can start from here.
                if (self) {
                    *self->result = created;
                    if (Route* route = Route::of(self)) {
                        route->finish(true);
                    }
                }
            } catch (...) {
                const std::exception_ptr failure = std::current_exception();
                if (self) {
                    // Unlocks the form first, so the user can correct the fields, try again or
                    // cancel.
                    self->setBusy(false);
                    // When the form was offline at the start, the failure itself is shown; the
                    // "maybe" message needs both an online start and a failure that leaves the
                    // outcome open.
                    if (sent && ServerAct::mayHaveActed(failure)) {
                        self->m_banner->setErrorKey(QStringLiteral("cust.maybe"));
                    } else {
                        self->m_banner->setError(failure);
                    }
                    self->m_banner->show();
                }
            }
        }(this, m_app.appController(), std::move(values), m_uuid, sent),
        QStringLiteral("customer creation"));
}

QCoro::Task<std::optional<Partner>> NewCustomerForm::show(QWidget* context, AppContext& app) {
    Navigator* nav = Navigator::of(context);
    if (nav == nullptr) {
        // Without a navigator the caller gets the same empty answer as after a cancel.
        co_return std::nullopt;
    }
    auto* form = new NewCustomerForm(app, nav);
    // Shares ownership of the result before waiting, so it can still be read if the form is gone
    // when the push completes.
    const std::shared_ptr<std::optional<Partner>> result = form->result;
    auto* route = new Route(Route::Kind::Dialog, form);
    route->setInitialFocus(form->field(QStringLiteral("name")));
    co_await nav->push(route);
    std::optional<Partner> created = *result;
    co_return created;
}

}  // namespace corvel
