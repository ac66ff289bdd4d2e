/*
 * Lays out the cart's three keys in a row and shares its width between them. CartToolbarModel
 * decides what is enabled, how high the keys are, which labels fit and what the menu holds; this
 * widget measures the texts and applies the answers. New inputs and a resize both end in
 * shareRow(), so labels and widths follow the current height and room. The menu is rebuilt from
 * the last inputs at each opening, and a chosen entry leaves as a signal carrying its id.
 */
#include "ui/screens/pos/cart_toolbar.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>

#include "l10n/tr_context.h"
#include "ui/controls/buttons.h"
#include "ui/controls/icon_set.h"
#include "ui/screens/pos/fit_button.h"
#include "ui/theme/theme.h"

namespace corvel {

CartToolbar::CartToolbar(QWidget* parent) : QWidget(parent), m_menu(new QMenu(this)) {
    setObjectName(QStringLiteral("cartToolbar"));
    const Theme& theme = Theme::of(parent);
    auto* row = new QHBoxLayout(this);
    m_row = row;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(theme.px(8));
    m_more = Buttons::outlined(TrContext::tr(parent, QStringLiteral("pos.more")), this);
    m_more->setObjectName(QStringLiteral("moreActions"));
    m_more->setToolTip(TrContext::tr(parent, QStringLiteral("pos.more_actions")));
    m_more->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_more->setFixedWidth(Theme::of(parent).px(kMoreWidth));
    m_more->setIcon(IconSet::icon(Icon::More, theme.scheme.primary));
    auto* hold = new FitButton(ButtonKind::Outlined, QString(), this);
    m_hold = hold;
    m_hold->setObjectName(QStringLiteral("holdButton"));
    m_hold->setIcon(IconSet::icon(Icon::Pause, theme.scheme.primary));
    auto* pay = new FitButton(ButtonKind::Filled, QString(), this);
    m_pay = pay;
    m_pay->setObjectName(QStringLiteral("payButton"));
    m_pay->setIcon(IconSet::icon(Icon::Cash, theme.scheme.onPrimary));
    // Without focus, a click on a key leaves the keyboard focus where it was.
    for (QPushButton* button : {m_more, m_hold, m_pay}) {
        button->setFocusPolicy(Qt::NoFocus);
    }
    // The order counts: shareRow() measures the keys in this order and reads the widths back by
    // the same index.
    m_shared = {{hold, TrContext::tr(parent, QStringLiteral("pos.hold")), QStringLiteral("  F4")},
                {pay, TrContext::tr(parent, QStringLiteral("pos.pay")), QStringLiteral("  F12")}};
    for (const Labelled& shared : m_shared) {
        // Widths come from the share alone, not from the label shown (which the share decides).
        shared.key->setSizePolicy(QSizePolicy::Ignored, shared.key->sizePolicy().verticalPolicy());
        shared.key->setFullText(shared.name, shared.hint);
    }
    // Comes after the three keys, the row and m_shared are set, since it styles the keys and then
    // runs shareRow(), which reads them all. The height starts as the one outside touch mode,
    // until setInputs() tells the mode.
    setKeyHeight(CartToolbarModel::keyHeight(theme, false));
    row->addWidget(m_more);
    row->addWidget(m_hold, 1);
    row->addWidget(m_pay, 1);
    connect(m_more, &QPushButton::clicked, this, [this] {
        // Filled before it is placed: the menu's height, which lifts it above the button, depends
        // on its entries.
        fill();
        // Over the button, from its start side (a right-to-left menu is placed by its top-right corner).
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const QPoint corner = m_more->mapToGlobal(QPoint(rtl ? m_more->width() : 0, 0));
        m_menu->popup(corner - QPoint(0, m_menu->sizeHint().height()));
    });
    connect(m_hold, &QPushButton::clicked, this, &CartToolbar::hold);
    connect(m_pay, &QPushButton::clicked, this, &CartToolbar::pay);
}

void CartToolbar::setInputs(const CartToolbarModel::Inputs& inputs, bool touch) {
    // Kept for fill(), which builds the menu from them later, when it is opened.
    m_inputs = inputs;
    m_touch = touch;
    const CartToolbarModel model(inputs);
    m_hold->setEnabled(model.holdEnabled());
    m_pay->setEnabled(model.payEnabled());
    setKeyHeight(CartToolbarModel::keyHeight(Theme::of(this), touch));
}

void CartToolbar::setKeyHeight(int height) {
    const Theme& theme = Theme::of(this);
    // The height goes in the keys' own style rules: a style sheet sets a widget's least height again each time it
    // polishes it (its first show, a theme change), which undid a height fixed on the widget and left each key only
    // as high as its text.
    const std::pair<QPushButton*, ButtonKind> keys[] = {
        {m_more, ButtonKind::Outlined}, {m_hold, ButtonKind::Outlined}, {m_pay, ButtonKind::Filled}};
    for (const auto& [button, kind] : keys) {
        const QString sheet = QStringLiteral("border-radius: %1px; font-weight: 600; min-width: 0px; padding: 0 %2px; ")
                                  .arg(theme.px(10))
                                  .arg(theme.px(8)) +
                              Buttons::heightRule(theme, kind, height);
        // Set again only when it changes: each new sheet polishes the key anew, and the cart changes often.
        if (button->styleSheet() != sheet) {
            button->setStyleSheet(sheet);
        }
    }
    // The sheet changes font weight and padding, so the widths the labels need are measured again.
    shareRow();
}

void CartToolbar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    shareRow();
}

void CartToolbar::shareRow() {
    std::vector<CartToolbarModel::KeyNeed> needs;
    for (const Labelled& shared : m_shared) {
        // Two needs for a key: its width with the shortcut hint, then with the name alone.
        needs.push_back(
            {shared.key->fullSizeWidth(shared.name + shared.hint), shared.key->fullSizeWidth(shared.name)});
    }
    // The more-actions key's label goes first where the row is short (a small till at a large zoom): Payment and
    // Hold keep their words.
    const Theme& theme = Theme::of(this);
    const int fullMore = theme.px(kMoreWidth);
    // Asked with the room left beside the full-width key, so the answer does not depend on the
    // form the key has now and cannot flip back and forth. Two gaps part three keys: at a spacing
    // of 8 they take 16 px.
    const bool iconOnly =
        CartToolbarModel::moreIconOnly(std::max(0, width() - fullMore - 2 * m_row->spacing()), needs);
    const QString moreText = iconOnly ? QString() : TrContext::tr(this, QStringLiteral("pos.more"));
    if (m_more->text() != moreText) {
        m_more->setText(moreText);
    }
    // The icon form scales with the theme but never gets narrower than kFinger, which is not
    // scaled.
    const int moreWidth = iconOnly ? std::max(kFinger, theme.px(kMoreIconWidth)) : fullMore;
    if (m_more->width() != moreWidth || m_more->minimumWidth() != moreWidth) {
        m_more->setFixedWidth(moreWidth);
    }
    // Measured again, as the icon form leaves more room to the two other keys. It can be negative
    // before the row has its real width, hence the floor of 0 below.
    const int room = width() - moreWidth - 2 * m_row->spacing();
    const CartToolbarModel::Share share = CartToolbarModel::share(std::max(0, room), needs);
    for (size_t i = 0; i < m_shared.size(); ++i) {
        const Labelled& shared = m_shared[i];
        // The hint leaves both labels together; the tooltip keeps it, so the shortcut can still be
        // found.
        shared.key->setFullText(shared.name, share.hints ? shared.hint : QString());
        shared.key->setToolTip(shared.name + shared.hint);
        // The widths serve as stretch factors: with the size hints ignored, 120 and 180 split the
        // room 2 to 3. At least 1, because a key with stretch 0 beside a stretched one would get
        // no room.
        m_row->setStretch(m_row->indexOf(shared.key), std::max(1, share.widths[i]));
    }
}

void CartToolbar::fill() {
    const Theme& theme = Theme::of(this);
    // Clearing deletes the menu's own actions and their connections with them, so reopening does
    // not send an action twice.
    m_menu->clear();
    const QColor off = theme.scheme.onSurface;
    // Sized at each opening, so a change of touch mode or theme shows the next time. An alpha of
    // 97 out of 255 draws disabled entries at about 38 % opacity.
    m_menu->setStyleSheet(QStringLiteral("QMenu::item { min-height: %1px; font-size: %2px; padding: 0 %3px 0 %4px; }"
                                         "QMenu::item:disabled { color: rgba(%5, %6, %7, 97); }")
                              .arg(theme.px(m_touch ? 60 : 48))
                              .arg(theme.px(m_touch ? 17 : 15))
                              .arg(theme.px(16))
                              .arg(theme.px(8))
                              .arg(off.red())
                              .arg(off.green())
                              .arg(off.blue()));
    // A copy takes the folded state, which is held apart from the inputs; m_inputs stays as it was
    // set.
    CartToolbarModel::Inputs inputs = m_inputs;
    inputs.categoriesFolded = m_categoriesFolded;
    for (const CartToolbarModel::Entry& entry : CartToolbarModel(inputs).menu()) {
        // An entry without an id stands for a separator.
        if (entry.id.isEmpty()) {
            m_menu->addSeparator();
            continue;
        }
        // The shortcut shows at the end of the entry.
        static const std::pair<const char*, Icon> icons[] = {
            {"open_price", Icon::Tag},  {"proforma", Icon::Printer}, {"sale_order", Icon::Cart},
            {"new_product", Icon::Box}, {"labels", Icon::Barcode},   {"clear", Icon::Trash},
            {"categories", Icon::Grid},
        };
        // Stays empty for an id not in the table: the entry then shows its text alone.
        QIcon icon;
        for (const auto& [name, glyph] : icons) {
            if (entry.id == QLatin1String(name)) {
                icon = IconSet::icon(glyph, glyph == Icon::Trash ? theme.scheme.error : theme.scheme.primary,
                                     theme.direction());
            }
        }
        const QString label = TrContext::tr(this, entry.labelKey);
        QAction* item =
            m_menu->addAction(icon, entry.shortcut.isEmpty() ? label : label + QLatin1Char('\t') + entry.shortcut);
        item->setObjectName(entry.id);
        item->setEnabled(entry.enabled);
        // The id is captured by value, since the entry is gone by the time the cashier chooses.
        connect(item, &QAction::triggered, this, [this, id = entry.id] { emit action(id); });
    }
}

}  // namespace corvel
