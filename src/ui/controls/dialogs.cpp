#include "ui/controls/dialogs.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "l10n/tr_context.h"
#include "ui/controls/dialog_card.h"
#include "ui/controls/navigator.h"
#include "ui/controls/number_entry.h"
#include "ui/controls/numeric_keypad.h"
#include "ui/controls/plain_text_cap.h"
#include "ui/controls/route.h"
#include "ui/theme/style_sheet_builder.h"
#include "ui/theme/theme.h"

namespace corvel {

namespace {

// Opens card as a dialog of context's navigator; the cancel result when there is none.
QCoro::Task<QVariant> openDialog(QWidget* context, DialogCard* card, QWidget* initialFocus, QVariant cancelResult) {
    Navigator* nav = Navigator::of(context);
    if (nav == nullptr) {
        delete card;
        co_return cancelResult;
    }
    auto* route = new Route(Route::Kind::Dialog, card, cancelResult);
    route->setInitialFocus(initialFocus);
    const QVariant result = co_await nav->push(route);
    co_return result;
}

void finishCard(const QWidget* card, const QVariant& result) {
    if (Route* route = Route::of(card)) {
        route->finish(result);
    }
}

QLabel* messageLabel(const QString& message, QWidget* parent, bool selectable) {
    auto* label = new QLabel(message, parent);
    label->setObjectName(QStringLiteral("dialogMessage"));
    label->setProperty("role", QStringLiteral("body"));
    label->setWordWrap(true);
    if (selectable) {
        label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    }
    return label;
}

}  // namespace

void showToast(const QWidget* context, const QString& message, bool error, bool warning) {
    Navigator* nav = Navigator::of(context);
    if (nav == nullptr) {
        return;
    }
    nav->toasts().show(message, error ? ToastKind::Error : (warning ? ToastKind::Warning : ToastKind::Info));
}

QCoro::Task<void> infoDialog(QWidget* context, QString title, QString message) {
    auto* card = new DialogCard(title);
    card->setParent(Navigator::of(context));
    // A long message (many records set aside, at a large zoom) scrolls; the heading and the keys stay in view.
    card->setBodyScrolls();
    card->body()->addWidget(messageLabel(message, card, true));
    QPushButton* ok = card->addButton(ButtonKind::Filled, TrContext::tr(card, QStringLiteral("common.ok")));
    ok->setObjectName(QStringLiteral("okButton"));
    QObject::connect(ok, &QPushButton::clicked, card, [card] { finishCard(card, {}); });
    co_await openDialog(context, card, ok, QVariant());
}

QCoro::Task<bool> confirmDialog(QWidget* context, QString title, QString message, ConfirmOptions options) {
    auto* card = new DialogCard(title);
    card->setParent(Navigator::of(context));
    // A long message (many records set aside, at a large zoom) scrolls; the heading and the keys stay in view.
    card->setBodyScrolls();
    card->body()->addWidget(messageLabel(message, card, false));
    QPushButton* cancel = card->addButton(ButtonKind::Text, TrContext::tr(card, QStringLiteral("common.cancel")));
    cancel->setObjectName(QStringLiteral("cancelButton"));
    const QString label =
        options.confirmLabel.isEmpty() ? TrContext::tr(card, QStringLiteral("common.confirm")) : options.confirmLabel;
    QPushButton* confirm = card->addButton(ButtonKind::Filled, label);
    confirm->setObjectName(QStringLiteral("confirmButton"));
    Buttons::setDanger(confirm, options.danger);
    QObject::connect(cancel, &QPushButton::clicked, card, [card] { finishCard(card, false); });
    QObject::connect(confirm, &QPushButton::clicked, card, [card] { finishCard(card, true); });
    const QVariant result = co_await openDialog(context, card, cancel, false);
    co_return result.toBool();
}

QCoro::Task<std::optional<QString>> textDialog(QWidget* context, QString title, QString initial, int maxLines,
                                               int maxLength) {
    initial = TextLimits::capped(initial, maxLength);
    auto* card = new DialogCard(title);
    card->setParent(Navigator::of(context));
    QWidget* field = nullptr;
    const auto currentText = std::make_shared<std::function<QString()>>();
    if (maxLines <= 1) {
        // The on-screen keyboard up on a small till at a large zoom leaves a line above it: the keys go beside the
        // field there.
        card->setKeysBesideWhenShort();
        auto* line = new QLineEdit(initial, card);
        line->setObjectName(QStringLiteral("textField"));
        line->setMaxLength(maxLength);
        *currentText = [line] { return line->text(); };
        QObject::connect(line, &QLineEdit::returnPressed, card, [card, line] { finishCard(card, line->text()); });
        field = line;
    } else {
        auto* box = new QPlainTextEdit(initial, card);
        box->setObjectName(QStringLiteral("textField"));
        const int lineHeight = box->fontMetrics().lineSpacing();
        box->setFixedHeight(lineHeight * maxLines + Theme::of(card).px(20));
        *currentText = [box] { return box->toPlainText(); };
        QObject::connect(box, &QPlainTextEdit::textChanged, box, [box, maxLength] { capPlainText(box, maxLength); });
        field = box;
    }
    field->setMinimumWidth(Theme::of(card).px(380));
    card->body()->addWidget(field);
    QPushButton* cancel = card->addButton(ButtonKind::Text, TrContext::tr(card, QStringLiteral("common.cancel")));
    cancel->setObjectName(QStringLiteral("cancelButton"));
    QPushButton* ok = card->addButton(ButtonKind::Filled, TrContext::tr(card, QStringLiteral("common.ok")));
    ok->setObjectName(QStringLiteral("okButton"));
    QObject::connect(cancel, &QPushButton::clicked, card, [card] { finishCard(card, {}); });
    QObject::connect(ok, &QPushButton::clicked, card, [card, currentText] { finishCard(card, (*currentText)()); });
    const QVariant result = co_await openDialog(context, card, field, QVariant());
    if (result.isNull()) {
        co_return std::nullopt;
    }
    co_return result.toString();
}

QCoro::Task<std::optional<QString>> secretDialog(QWidget* context, QString title, QString message, QString fieldLabel,
                                                 QString confirmLabel) {
    auto* card = new DialogCard(title);
    card->setParent(Navigator::of(context));
    // The message and the field scroll where the window is short (a small till at a large zoom); the keys stay.
    card->setBodyScrolls();
    card->body()->addWidget(messageLabel(message, card, false));
    auto* label = new QLabel(fieldLabel, card);
    label->setProperty("role", QStringLiteral("label"));
    card->body()->addWidget(label);
    auto* line = new QLineEdit(card);
    line->setObjectName(QStringLiteral("secretField"));
    line->setEchoMode(QLineEdit::Password);
    line->setMaxLength(TextLimits::kDialogText);
    line->setMinimumWidth(Theme::of(card).px(380));
    label->setBuddy(line);
    card->body()->addWidget(line);
    QPushButton* cancel = card->addButton(ButtonKind::Text, TrContext::tr(card, QStringLiteral("common.cancel")));
    cancel->setObjectName(QStringLiteral("cancelButton"));
    QPushButton* ok = card->addButton(ButtonKind::Filled, confirmLabel);
    ok->setObjectName(QStringLiteral("okButton"));
    // Nothing typed gives nothing to try.
    ok->setEnabled(false);
    QObject::connect(line, &QLineEdit::textChanged, ok, [ok](const QString& text) { ok->setEnabled(!text.isEmpty()); });
    QObject::connect(line, &QLineEdit::returnPressed, card, [card, line] {
        if (!line->text().isEmpty()) {
            finishCard(card, line->text());
        }
    });
    QObject::connect(cancel, &QPushButton::clicked, card, [card] { finishCard(card, {}); });
    QObject::connect(ok, &QPushButton::clicked, card, [card, line] { finishCard(card, line->text()); });
    const QVariant result = co_await openDialog(context, card, line, QVariant());
    if (result.isNull()) {
        co_return std::nullopt;
    }
    co_return result.toString();
}

QCoro::Task<std::optional<double>> numberDialog(QWidget* context, QString title, NumberDialogOptions options) {
    auto* card = new DialogCard(title);
    card->setParent(Navigator::of(context));
    card->setDesignWidth(340);
    // Only the on-screen keypad types here: a scanner burst while the dialog is open must not become a quantity.
    card->setFocusPolicy(Qt::StrongFocus);
    const Theme& theme = Theme::of(card);
    const QString language = S::of(card).languageCode();
    auto entry = std::make_shared<NumberEntry>(options.initial, options.max, options.hint);

    auto* display = new QLabel(card);
    display->setObjectName(QStringLiteral("numberDisplay"));
    display->setLayoutDirection(Qt::LeftToRight);
    display->setAlignment(Qt::AlignRight | Qt::AlignVCenter | Qt::AlignAbsolute);
    display->setFont(theme.fontAt(28, 500));
    card->body()->addWidget(display);
    card->body()->addSpacing(theme.px(6) - card->body()->spacing());

    // Cancel and OK sit on the keypad's last row, beside the backspace: a row of their own under the keys would
    // leave them no room in a short window at a large zoom.
    QPushButton* cancel = Buttons::make(ButtonKind::Text, TrContext::tr(card, QStringLiteral("common.cancel")), card);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    QPushButton* ok = Buttons::make(ButtonKind::Filled, TrContext::tr(card, QStringLiteral("common.ok")), card);
    ok->setObjectName(QStringLiteral("okButton"));

    const auto refresh = [display, ok, entry, language, card] {
        const Theme& t = Theme::of(card);
        const QColor ink = entry->showsHint() ? t.scheme.onSurfaceVariant : t.scheme.onSurface;
        display->setText(entry->displayText(language));
        display->setStyleSheet(QStringLiteral("QLabel#numberDisplay { color: %1; border: 1px solid %2; "
                                              "border-radius: %3px; padding: %4px %5px; background: transparent; }")
                                   .arg(StyleSheetBuilder::css(ink), StyleSheetBuilder::css(t.scheme.outline))
                                   .arg(t.px(8))
                                   .arg(t.px(4))
                                   .arg(t.px(14)));
        ok->setEnabled(entry->valid());
    };
    auto* keypad = new NumericKeypad(entry->text(), nullptr, true, {cancel, ok}, card);
    // A short window at a large zoom: the keys give way rather than lie over each other.
    keypad->setShrinkable(true);
    // Shorter still, the last row's keys take a column beside the digits.
    keypad->setFoldsExtras(true);
    // The keypad hands back each new text; the dialog keeps it and gives it back.
    keypad->setChangeCallback([entry, keypad, refresh](const QString& text) {
        entry->setText(text);
        keypad->setText(text);
        refresh();
    });
    card->body()->addWidget(keypad);
    QObject::connect(cancel, &QPushButton::clicked, card, [card] { finishCard(card, {}); });
    QObject::connect(ok, &QPushButton::clicked, card, [card, entry] {
        if (entry->valid()) {
            finishCard(card, *entry->value());
        }
    });
    card->setKeypadOnly();
    refresh();
    const QVariant result = co_await openDialog(context, card, card, QVariant());
    if (result.isNull()) {
        co_return std::nullopt;
    }
    co_return result.toDouble();
}

}  // namespace corvel
