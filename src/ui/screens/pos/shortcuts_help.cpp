/*
 * Shows the keyboard shortcuts in a dialog. A fixed table pairs key labels with translation keys,
 * text() turns a row into a sentence for the current language, and a coroutine lays both out in a
 * two-column grid inside a card. Everything is built before the coroutine's only suspension, which
 * lasts until the dialog's route ends, so the caller can await the closing.
 */
#include "ui/screens/pos/shortcuts_help.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/fmt.h"
#include "l10n/tr_context.h"
#include "ui/controls/dialog_card.h"
#include "ui/controls/navigator.h"
#include "ui/controls/route.h"
#include "ui/screens/common/support_signature.h"
#include "ui/theme/theme.h"

namespace corvel {

// The table is built on the first call and lives until the program ends, so the reference stays
// valid. Its order is the order on screen.
const std::vector<ShortcutsHelp::Row>& ShortcutsHelp::rows() {
    static const std::vector<Row> table = {
        {QStringLiteral("F1"), QStringLiteral("keys.help")},
        {QStringLiteral("F2"), QStringLiteral("keys.customer")},
        {QStringLiteral("F3 / Ctrl+F"), QStringLiteral("keys.search")},
        {QStringLiteral("F4"), QStringLiteral("keys.hold")},
        {QStringLiteral("F5"), QStringLiteral("keys.recall")},
        {QStringLiteral("F6"), QStringLiteral("keys.discount")},
        {QStringLiteral("F7"), QStringLiteral("keys.price")},
        {QStringLiteral("F8"), QStringLiteral("keys.qty")},
        {QStringLiteral("F9"), QStringLiteral("keys.cash")},
        {QStringLiteral("F11"), QStringLiteral("keys.card")},
        {QStringLiteral("F12"), QStringLiteral("keys.pay")},
        {QStringLiteral("↑ / ↓"), QStringLiteral("keys.lines")},
        {QStringLiteral("+ / −"), QStringLiteral("keys.plusminus")},
        {QStringLiteral("/ (pavé num.)"), QStringLiteral("keys.return")},
        {QStringLiteral("Suppr / Del"), QStringLiteral("keys.delete")},
        {QStringLiteral("Ctrl+Suppr"), QStringLiteral("keys.clear")},
        {QStringLiteral("Ctrl+D"), QStringLiteral("keys.open_price")},
        {QStringLiteral("Ctrl+B"), QStringLiteral("keys.sale_order")},
        {QStringLiteral("Ctrl+N"), QStringLiteral("keys.new_product")},
        {QStringLiteral("0-9 (pavé num.)"), QStringLiteral("keys.numpad_qty")},
        {QStringLiteral("Ctrl+R"), QStringLiteral("keys.proforma")},
        {QStringLiteral("Ctrl+E"), QStringLiteral("keys.labels")},
        {QStringLiteral("Ctrl + / Ctrl − / Ctrl 0"), QStringLiteral("keys.zoom")},
        {QStringLiteral("Ctrl+L"), QStringLiteral("keys.loyalty")},
        {QStringLiteral("Ctrl+P"), QStringLiteral("keys.reprint")},
        {QStringLiteral("Échap / Esc"), QStringLiteral("keys.escape")},
        {QStringLiteral("3*code ⏎  ·  *5 ⏎"), QStringLiteral("keys.multiply")},
    };
    return table;
}

// With cardMethod "Cheque", the card row uses the keys.card_method sentence with that name filled
// in; with an empty cardMethod it falls back to the plain keys.card text, like the other rows.
QString ShortcutsHelp::text(const QObject* context, const Row& row, const QString& cardMethod) {
    if (row.textKey == QLatin1String("keys.card") && !cardMethod.isEmpty()) {
        const TextParams params{{QStringLiteral("method"), Fmt::isolated(cardMethod)}};
        return TrContext::tr(context, QStringLiteral("keys.card_method"), params);
    }
    return TrContext::tr(context, row.textKey);
}

QCoro::Task<void> showShortcutsHelp(QWidget* context, QString cardMethod) {
    Navigator* nav = Navigator::of(context);
    // Without a navigator there is nowhere to push the dialog, so the task completes at once and
    // the caller sees an ordinary closing.
    if (nav == nullptr) {
        co_return;
    }
    const Theme& theme = Theme::of(nav);
    auto* card = new DialogCard(TrContext::tr(nav, QStringLiteral("keys.title")), nav);
    card->setObjectName(QStringLiteral("shortcutsHelp"));
    card->setDesignWidth(620);
    auto* content = new QWidget();
    auto* grid = new QGridLayout(content);
    grid->setContentsMargins(0, 0, theme.px(8), 0);
    grid->setHorizontalSpacing(theme.px(12));
    grid->setVerticalSpacing(theme.px(6));
    QFont mono = theme.fontAt(14, 700);
    // Families are tried in order: the theme's monospace family serves where Consolas is not
    // installed.
    mono.setFamilies({QStringLiteral("Consolas"), theme.monospaceFamily});
    int row = 0;
    for (const ShortcutsHelp::Row& entry : ShortcutsHelp::rows()) {
        auto* key = new QLabel(entry.label, content);
        key->setFont(mono);
        // A fixed width lines up the texts beside the keys; a label too long for it wraps instead
        // of widening the column.
        key->setFixedWidth(theme.px(170));
        key->setWordWrap(true);
        // Key names read the same way in every language.
        key->setLayoutDirection(Qt::LeftToRight);
        // Qt may mirror AlignLeft for right-to-left text; AlignAbsolute pins the label to the left
        // edge.
        key->setAlignment(Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignTop);
        // A QLabel otherwise guesses whether its text is rich text; these labels must appear
        // character for character.
        key->setTextFormat(Qt::PlainText);
        auto* text = new QLabel(ShortcutsHelp::text(nav, entry, cardMethod), content);
        text->setWordWrap(true);
        text->setProperty("role", QStringLiteral("body"));
        // Unlike the key, the sentence follows the language: AlignLeading means the right edge in
        // a right-to-left layout.
        text->setAlignment(Qt::AlignLeading | Qt::AlignTop);
        grid->addWidget(key, row, 0, Qt::AlignTop);
        grid->addWidget(text, row, 1, Qt::AlignTop);
        ++row;
    }
    auto* divider = new QFrame(content);
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(1);
    divider->setProperty("role", QStringLiteral("divider"));
    // After the loop, row is the first free one: 27 shortcuts fill rows 0 to 26, so the divider
    // takes row 27, spanning one row and both columns.
    grid->addWidget(divider, row++, 0, 1, 2);
    auto* payScreen = new QLabel(TrContext::tr(nav, QStringLiteral("keys.pay_screen")), content);
    payScreen->setWordWrap(true);
    payScreen->setProperty("role", QStringLiteral("caption"));
    grid->addWidget(payScreen, row++, 0, 1, 2);
    grid->addWidget(new SupportSignature(content), row++, 0, 1, 2);
    grid->setColumnStretch(1, 1);

    content->setAutoFillBackground(false);
    // The list gives way to the window: the card's body scrolls when the window is shorter than the list, and the
    // OK key keeps its row under it.
    card->setBodyScrolls();
    card->body()->addWidget(content);
    QPushButton* ok = card->addButton(ButtonKind::Filled, TrContext::tr(nav, QStringLiteral("common.ok")));
    ok->setObjectName(QStringLiteral("okButton"));
    // The card is also the receiver, so the connection ends with it and the lambda cannot run on a
    // deleted card. The route is looked up at the click because it does not exist yet here.
    QObject::connect(ok, &QPushButton::clicked, card, [card] {
        if (Route* route = Route::of(card)) {
            route->finish(true);
        }
    });
    auto* route = new Route(Route::Kind::Dialog, card);
    route->setInitialFocus(ok);
    co_await nav->push(route);
}

}  // namespace corvel
