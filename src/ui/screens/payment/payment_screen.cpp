#include "ui/screens/payment/payment_screen.h"

#include "ui/screens/pos/fit_button.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>

#include "core/fmt.h"
#include "core/spawn.h"
#include "domain/pos/payment_rules.h"
#include "l10n/tr_context.h"
#include "state/app_context.h"
#include "state/app_controller.h"
#include "state/app_services.h"
#include "state/pos_controller.h"
#include "state/settings_controller.h"
#include "ui/controls/button_progress.h"
#include "ui/controls/buttons.h"
#include "ui/controls/dialogs.h"
#include "ui/controls/icon_set.h"
#include "ui/controls/in_view.h"
#include "ui/controls/layouts.h"
#include "ui/controls/navigator.h"
#include "ui/controls/notice_place.h"
#include "ui/controls/numeric_keypad.h"
#include "ui/controls/route.h"
#include "ui/controls/status_chip.h"
#include "ui/controls/summed_rows.h"
#include "ui/screens/backoffice/backoffice_context.h"
#include "ui/screens/backoffice/sale_order_flow.h"
#include "ui/screens/payment/payment_layout.h"
#include "ui/screens/payment/sale_finish.h"
#include "ui/screens/payment/terminal_dialog.h"
#include "ui/screens/payment/whole_lines_scroll.h"
#include "ui/screens/pos/fit_button.h"
#include "ui/theme/finger_size.h"
#include "ui/theme/theme.h"

namespace corvel {

namespace {

const QColor kGreen = QColor(0xFF16A34Au);

// A style sheet rule, not the palette: the theme's style sheet would repaint the label in its own colour.
void colourLabel(QLabel* label, const std::optional<QColor>& colour) {
    label->setStyleSheet(colour ? QStringLiteral("color: %1;").arg(colour->name()) : QString());
}

QFrame* rule(QWidget* parent, bool vertical) {
    auto* line = new QFrame(parent);
    line->setFrameShape(vertical ? QFrame::VLine : QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    QPalette palette = line->palette();
    palette.setColor(QPalette::WindowText, Theme::of(parent).scheme.outlineVariant);
    line->setPalette(palette);
    return line;
}

// A name and its figure on one line, or the figure on a line of its own under the name when the column is too
// narrow for both (a large zoom, a long Arabic label, a large amount): the figures are read aloud and never cut.
// The summary's rows pair two labels; a payment line pairs its method (icon and name) with its amount and keys.
class AmountRow : public QWidget {
public:
    AmountRow(QWidget* name, QWidget* value, int gap, QWidget* parent)
        : QWidget(parent), m_name(name), m_value(value), m_gap(gap) {
        m_name->setParent(this);
        m_value->setParent(this);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    // The height follows the width the row was given (no height-for-width: the summary's column would not ask).
    QSize sizeHint() const override { return {oneLineWidth(), heightAt(width())}; }

    QSize minimumSizeHint() const override {
        return {std::max(m_name->sizeHint().width(), m_value->sizeHint().width()), heightAt(width())};
    }

    // The height at a width the row has not been given yet (the column's layout runs after it is measured), with
    // its name at its own size or at the compact one.
    int heightAt(int width) const { return heightAt(width, m_compact); }
    int heightAt(int width, bool compact) const {
        const int name = partSize(m_name, compact).height();
        const int value = partSize(m_value, compact).height();
        return oneLine(width, compact) ? std::max(name, value) : name + value;
    }

    // The fonts where the summary runs short (the due's and the change's names at the other rows' size, their
    // figures a little smaller).
    void setCompactFonts(const QFont& name, const QFont& value) {
        m_fonts = Fonts{m_name->font(), m_value->font(), name, value};
    }
    bool hasCompactFonts() const { return m_fonts.has_value(); }
    void setCompact(bool compact) {
        compact = compact && m_fonts.has_value();
        if (compact != m_compact) {
            m_compact = compact;
            m_name->setFont(compact ? m_fonts->compactName : m_fonts->name);
            m_value->setFont(compact ? m_fonts->compactValue : m_fonts->value);
            updateGeometry();
            place();
        }
    }

protected:
    bool event(QEvent* event) override {
        // A new figure: its label asks its parent for room, and this row may have to go to two lines.
        if (event->type() == QEvent::LayoutRequest) {
            updateGeometry();
            place();
        }
        return QWidget::event(event);
    }

    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        place();
    }

    // A figure changed while the row was hidden (the paid row gives way at a large zoom) posts no layout request:
    // the row measures it again when it shows.
    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        updateGeometry();
        place();
    }

private:
    // A part's size in the fonts it would have, before they are given to it.
    QSize partSize(const QWidget* part, bool compact) const {
        const auto* label = qobject_cast<const QLabel*>(part);
        if (compact == m_compact || !m_fonts || label == nullptr) {
            return part->sizeHint();
        }
        const bool name = part == m_name;
        const QFont& font =
            compact ? (name ? m_fonts->compactName : m_fonts->compactValue) : (name ? m_fonts->name : m_fonts->value);
        return QFontMetrics(font).size(Qt::TextSingleLine, label->text());
    }
    int oneLineWidth(bool compact) const {
        return partSize(m_name, compact).width() + m_gap + partSize(m_value, compact).width();
    }
    int oneLineWidth() const { return oneLineWidth(m_compact); }
    bool oneLine(int width, bool compact) const { return width >= oneLineWidth(compact); }
    bool oneLine(int width) const { return oneLine(width, m_compact); }

    void place() {
        const bool single = oneLine(width());
        if (single != m_oneLine) {
            m_oneLine = single;
            updateGeometry();
        }
        const QSize name = m_name->sizeHint();
        const QSize value = m_value->sizeHint();
        const int width = this->width();
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // The name on the start side, the figure on the end side, on one line or two.
        const auto startX = [&](int w) { return rtl ? width - w : 0; };
        const auto endX = [&](int w) { return rtl ? 0 : width - w; };
        const int nameWidth = std::min(name.width(), width);
        const int valueWidth = std::min(value.width(), width);
        if (single) {
            const int line = std::max(name.height(), value.height());
            m_name->setGeometry(startX(nameWidth), (line - name.height()) / 2, nameWidth, name.height());
            m_value->setGeometry(endX(valueWidth), (line - value.height()) / 2, valueWidth, value.height());
        } else {
            m_name->setGeometry(startX(nameWidth), 0, nameWidth, name.height());
            m_value->setGeometry(endX(valueWidth), name.height(), valueWidth, value.height());
        }
    }

    bool m_oneLine = false;
    bool m_compact = false;
    struct Fonts {
        QFont name;
        QFont value;
        QFont compactName;
        QFont compactValue;
    };
    std::optional<Fonts> m_fonts;
    QWidget* m_name;
    QWidget* m_value;
    int m_gap;
};

// The quick cash keys on one line, or on two when the action column is too narrow for them at a large zoom, so that
// no key is narrower than its amount. Its height follows its width without a height-for-width (the scrolling column
// would then give every key its full height).
class ChipRow : public QWidget {
public:
    ChipRow(int spacing, QWidget* parent) : QWidget(parent), m_spacing(spacing) {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    void setButtons(std::vector<QPushButton*> buttons) {
        for (QPushButton* button : m_buttons) {
            button->hide();
            button->deleteLater();
        }
        m_buttons = std::move(buttons);
        for (QPushButton* button : m_buttons) {
            button->setParent(this);
            button->show();
        }
        m_rows = 0;
        updateGeometry();
        place();
    }

    QSize sizeHint() const override { return {oneLineWidth(), height(rowsAt(width()))}; }

    QSize minimumSizeHint() const override {
        const int columns = columnsOf(2);
        return {columns * cell().width() + std::max(0, columns - 1) * m_spacing, height(rowsAt(width()))};
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        place();
    }

private:
    QSize cell() const {
        QSize size;
        for (const QPushButton* button : m_buttons) {
            size = size.expandedTo(button->sizeHint());
        }
        return size;
    }

    int count() const { return static_cast<int>(m_buttons.size()); }
    int columnsOf(int rows) const { return (count() + rows - 1) / rows; }
    int oneLineWidth() const { return count() * cell().width() + std::max(0, count() - 1) * m_spacing; }
    int rowsAt(int width) const { return m_buttons.empty() ? 0 : (width >= oneLineWidth() ? 1 : 2); }
    int height(int rows) const { return rows * cell().height() + std::max(0, rows - 1) * m_spacing; }

    void place() {
        const int rows = rowsAt(width());
        if (rows != m_rows) {
            m_rows = rows;
            updateGeometry();
        }
        if (rows == 0) {
            return;
        }
        const int columns = columnsOf(rows);
        const int keyWidth = (width() - (columns - 1) * m_spacing) / columns;
        const int keyHeight = cell().height();
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        for (int i = 0; i < count(); ++i) {
            const int column = i % columns;
            const int x = column * (keyWidth + m_spacing);
            m_buttons[static_cast<size_t>(i)]->setGeometry(
                rtl ? width() - x - keyWidth : x, (i / columns) * (keyHeight + m_spacing), keyWidth, keyHeight);
        }
    }

    int m_spacing;
    int m_rows = 0;
    std::vector<QPushButton*> m_buttons;
};

// A caption of the keys' column (the method whose amount is typed, the invoice's help), on as many lines as the
// column's width needs: the column is as wide as its keys, never as its captions. Its height follows the width it
// was given without a height-for-width, which would make the scrolling column take every key at its full height.
class WrapLabel : public QLabel {
public:
    explicit WrapLabel(QWidget* parent) : QLabel(parent) {
        setWordWrap(true);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    bool hasHeightForWidth() const override { return false; }
    QSize sizeHint() const override { return {minimumSizeHint().width(), heightAt(width())}; }
    QSize minimumSizeHint() const override { return {QLabel::minimumSizeHint().width(), heightAt(width())}; }
    // The height it takes at that width, its margins included.
    int heightAt(int width) const {
        if (text().isEmpty()) {
            return 0;
        }
        return QLabel::heightForWidth(std::max(width, QLabel::minimumSizeHint().width()));
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        if (event->oldSize().width() != width() && heightAt(width()) != height()) {
            updateGeometry();
        }
    }
};

// One row of the summary: a label and its value; big rows for the due and the change.
QLabel* amountRow(QVBoxLayout* column, QWidget* parent, const QString& label, const QString& role, bool big) {
    const Theme& theme = Theme::of(parent);
    auto* name = new QLabel(label, parent);
    name->setFont(theme.fontAt(big ? 22 : 17));
    auto* value = new QLabel(parent);
    value->setObjectName(QStringLiteral("amount_") + role);
    value->setFont(theme.fontAt(big ? 30 : 19, 700));
    value->setAlignment(Qt::AlignVCenter | Qt::AlignTrailing);
    // The due and the change are read aloud: never cut.
    value->setProperty("alwaysWhole", big);
    auto* row = new AmountRow(name, value, theme.px(12), parent);
    if (big) {
        row->setCompactFonts(theme.fontAt(17), theme.fontAt(24, 700));
    }
    column->addWidget(row);
    return value;
}

// A payment line: tap to select it. Its method and amount on one row or two, and under them the terminal's note on
// as many lines as the row's width needs: the note never makes the amount leave the method's row.
class LineRow : public QFrame {
public:
    LineRow(std::function<void()> onTap, QWidget* parent) : QFrame(parent), m_onTap(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
    }

    void setParts(const AmountRow* pair, WrapLabel* note) {
        m_pair = pair;
        m_note = note;
    }

    // The height at a width the row has not been given yet (the summary is measured before its layout runs), with
    // its note or without.
    int heightAt(int width, bool withNote = true) const {
        const QMargins frame = layout()->contentsMargins();
        const int inner = width - frame.left() - frame.right();
        return frame.top() + frame.bottom() + m_pair->heightAt(inner) +
               (m_note != nullptr && withNote ? layout()->spacing() + m_note->heightAt(inner) : 0);
    }
    void showNote(bool shown) {
        if (m_note != nullptr && m_note->isVisibleTo(this) != shown) {
            m_note->setVisible(shown);
        }
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
            m_onTap();
        }
    }

private:
    std::function<void()> m_onTap;
    const AmountRow* m_pair = nullptr;
    WrapLabel* m_note = nullptr;
};

Icon methodIcon(const PaymentMethodInfo& method) {
    if (method.isCash()) {
        return Icon::Cash;
    }
    if (method.type() == QLatin1String("pay_later")) {
        return Icon::Wallet;
    }
    return Icon::Card;
}

// Holds the context for as long as the dialog is open, whatever happens to the screen.
QCoro::Task<std::optional<std::optional<Partner>>> choosePaymentCustomer(std::shared_ptr<BackofficeContext> office,
                                                                         QWidget* over,
                                                                         std::optional<Partner> current) {
    co_return co_await office->chooseCustomer(over, std::move(current));
}

}  // namespace

PaymentScreen::PaymentScreen(AppContext& app, std::optional<PaymentMethodInfo> method, QWidget* parent)
    : QWidget(parent), m_app(app), m_preferred(std::move(method)) {
    setObjectName(QStringLiteral("paymentScreen"));
    const AppState::BootPtr boot = app.appController().state().boot();
    PosController* pos = &app.posController();
    m_entry = std::make_unique<PaymentEntry>(
        boot ? PaymentEntry::offeredMethods(*boot) : std::vector<PaymentMethodInfo>{},
        [pos](const std::vector<PaymentLine>& lines) { return pos->checkPayments(lines); },
        [pos] {
            const CartTotals& totals = pos->state().totals();
            return PaymentEntry::Dues{totals.dueCash, totals.dueOther};
        });
    build();
    pos->listen(this, [this](const PosState*, const PosState&) { refresh(); });
    app.appController().listen(this, [this](const AppState*, const AppState&) { refresh(); });
    app.settings().listen(this, [this](const AppSettings*, const AppSettings&) { refresh(); });
    qApp->installEventFilter(this);
    refresh();
}

PaymentScreen::~PaymentScreen() {
    *m_alive = false;
    qApp->removeEventFilter(this);
}

void PaymentScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_opened) {
        return;
    }
    m_opened = true;
    // The first line comes after the first frame, as the cashier sees the screen.
    QTimer::singleShot(0, this, [this] {
        const std::vector<PaymentLine> kept = m_app.posController().state().cart().terminalPayments;
        m_entry->open(m_preferred, kept);
        rebuildEntry();
        refresh();
        const bool unanswered = std::any_of(
            kept.begin(), kept.end(), [](const PaymentLine& line) { return line.terminalSent && !line.approved; });
        if (unanswered) {
            start(askKeptPayments(), QStringLiteral("terminalStatus"));
        }
    });
}

QCoro::Task<void> PaymentScreen::askKeptPayments() {
    const std::shared_ptr<bool> alive = m_alive;
    if (m_busy || !m_app.appController().state().online()) {
        // Offline the line stays as it was: Validate tells that the terminal needs the server.
        co_return;
    }
    m_busy = true;
    refresh();
    const std::vector<PaymentLine> lines = m_entry->lines();
    for (const PaymentLine& line : lines) {
        if (!line.method.isTerminal() || line.approved || !line.terminalSent) {
            continue;
        }
        // Asked under its own reference first: it is waited for if still open, taken if approved, and only a
        // payment that ended without money lets a new one be sent.
        const TerminalOutcome terminal = co_await runTerminalPayment(this, m_app, line, m_terminalTimings);
        if (!*alive) {
            co_return;
        }
        m_entry->update(terminal.line);
        refresh();
        if (!terminal.approved) {
            break;
        }
    }
    m_busy = false;
    refresh();
}

void PaymentScreen::removeLine(const QString& uuid) {
    const auto& lines = m_entry->lines();
    const auto found = std::find_if(lines.begin(), lines.end(), [&](const PaymentLine& l) { return l.uuid == uuid; });
    if (found == lines.end() || m_busy) {
        return;
    }
    if (found->approved) {
        // The money is taken: the line ends only with the sale that records it.
        showToast(this, S::of(this).t(QStringLiteral("terminal.must_validate")), false, true);
        return;
    }
    if (found->terminalSent) {
        start(cancelAndRemove(uuid), QStringLiteral("terminalCancel"));
        return;
    }
    m_entry->remove(uuid);
    rebuildEntry();
    refresh();
}

QCoro::Task<void> PaymentScreen::cancelAndRemove(QString uuid) {
    const std::shared_ptr<bool> alive = m_alive;
    const auto& lines = m_entry->lines();
    const auto found = std::find_if(lines.begin(), lines.end(), [&](const PaymentLine& l) { return l.uuid == uuid; });
    if (found == lines.end()) {
        co_return;
    }
    const PaymentLine line = *found;
    const S texts = S::of(this);
    TerminalPort port = terminalPortFor(m_app, line.method);
    if (!port.connected) {
        showToast(this, texts.t(QStringLiteral("terminal.remove_offline")), true);
        co_return;
    }
    m_busy = true;
    refresh();
    // The sale keeps the line as the terminal leaves it, whatever becomes of this screen; a close of the window
    // waits for the answer.
    const QPointer<PosController> pos = &m_app.posController();
    std::shared_ptr<const void> inFlight = pos->holdTerminalPayment();
    const TerminalCancel outcome = co_await cancelAtTerminal(std::move(port), line, m_terminalTimings);
    if (pos) {
        pos->keepTerminalPayment(outcome.line);
    }
    inFlight.reset();
    if (!*alive) {
        co_return;
    }
    m_busy = false;
    m_entry->update(outcome.line);
    switch (outcome.result) {
        case TerminalCancel::Result::cancelled:
            m_entry->remove(uuid);
            break;
        case TerminalCancel::Result::approved:
            showToast(this, texts.t(QStringLiteral("terminal.remove_approved")), false, true);
            break;
        case TerminalCancel::Result::unconfirmed:
        case TerminalCancel::Result::offline:
            showToast(this, texts.t(QStringLiteral("terminal.remove_unconfirmed")), true);
            break;
    }
    rebuildEntry();
    refresh();
}

void PaymentScreen::start(QCoro::Task<void> task, const QString& label) {
    spawn(std::move(task), label, m_app.services().logger());
}

void PaymentScreen::setMethodKeyHeight(QPushButton* button, int height) {
    const Theme& theme = Theme::of(this);
    // In the button's own rule: the theme's minimum height would replace one set in code at every polish.
    const QString rule =
        QStringLiteral("QPushButton { text-align: left; padding-left: %1px; min-height: %2px; max-height: %2px; }")
            .arg(theme.px(16))
            .arg(std::max(0, height - 2 * theme.px(theme.shapes.borderWidth)));
    if (button->styleSheet() != rule) {
        button->setStyleSheet(rule);
    }
}

void PaymentScreen::setValidateHeight(int height) {
    const Theme& theme = Theme::of(this);
    const QString rule = QStringLiteral("QPushButton { min-height: %1px; font-size: %2px; font-weight: 600; }")
                             .arg(height)
                             .arg(theme.px(22));
    if (m_validate->styleSheet() != rule) {
        m_validate->setStyleSheet(rule);
    }
}

void PaymentScreen::build() {
    const Theme& theme = Theme::of(this);
    const S texts = S::of(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* titleBar = new QWidget(this);
    auto* titleRow = new QHBoxLayout(titleBar);
    titleRow->setContentsMargins(theme.px(24), theme.px(12), theme.px(24), theme.px(12));
    // Back to the cart before the title, as on the other pages: a row less under Validate for the keys.
    m_back = Buttons::text(texts.t(QStringLiteral("pay.back_to_cart")) + QStringLiteral("  (Esc)"), titleBar);
    m_back->setObjectName(QStringLiteral("paymentBack"));
    m_back->setIcon(IconSet::icon(Icon::Back, theme.scheme.primary, theme.direction()));
    connect(m_back, &QPushButton::clicked, this, [this] { leave(); });
    titleRow->addWidget(m_back);
    auto* title = new QLabel(texts.t(QStringLiteral("pay.title")), titleBar);
    title->setFont(theme.fontAt(22, 600));
    titleRow->addWidget(title);
    m_offline =
        new StatusChip(texts.t(QStringLiteral("status.offline")), QColor(0xFF78716Cu), Icon::CloudOff, false, titleBar);
    titleRow->addWidget(m_offline);
    titleRow->addStretch(1);
    // The customer and the invoice switch that needs it sit in the title bar, out of the keys' column: the keypad
    // and Validate keep their room at every zoom.
    m_customer = new FitButton(ButtonKind::Outlined, QString(), titleBar);
    m_customer->setObjectName(QStringLiteral("paymentCustomer"));
    connect(m_customer, &QPushButton::clicked, this, [this] { start(chooseCustomer(), QStringLiteral("customer")); });
    // A long customer name shrinks, then ends with an ellipsis, rather than being cut on both sides.
    m_customer->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_customer->setMinimumWidth(theme.px(160));
    m_customer->setMaximumWidth(theme.px(360));
    titleRow->addWidget(m_customer);
    m_invoice = new QCheckBox(texts.t(QStringLiteral("pay.invoice")), titleBar);
    m_invoice->setObjectName(QStringLiteral("paymentInvoice"));
    if (theme.inputs.touch) {
        // A finger's height at any zoom, in the switch's own rule (the theme's rule would win over code).
        m_invoice->setStyleSheet(QStringLiteral("QCheckBox { min-height: %1px; }").arg(std::max(44, theme.px(44))));
    }
    connect(m_invoice, &QCheckBox::clicked, this, [this](bool on) {
        // The cart's flag decides; the switch shows it again at the next redraw.
        m_invoice->setChecked(!on);
        start(switchInvoice(on), QStringLiteral("invoice"));
    });
    titleRow->addWidget(m_invoice);
    outer->addWidget(titleBar);
    outer->addWidget(rule(this, false));

    auto* bodyRow = new QHBoxLayout;
    bodyRow->setSpacing(0);
    outer->addLayout(bodyRow, 1);

    // Methods.
    auto* methods = new QWidget(this);
    m_methodsColumn = methods;
    auto* methodColumn = new QVBoxLayout(methods);
    methodColumn->setContentsMargins(theme.px(16), theme.px(16), theme.px(16), theme.px(16));
    methodColumn->setSpacing(theme.px(8));
    auto* heading = new QLabel(texts.t(QStringLiteral("pay.methods")), methods);
    heading->setFont(theme.fontAt(16, 600));
    methodColumn->addWidget(heading);
    int position = 0;
    for (const PaymentMethodInfo& method : m_entry->offered()) {
        ++position;
        const QString label =
            position <= 8 ? QStringLiteral("F%1  %2").arg(position).arg(method.name()) : method.name();
        QPushButton* button = Buttons::outlined(label, methods);
        button->setObjectName(QStringLiteral("method_%1").arg(method.id()));
        const QIcon icon = IconSet::icon(methodIcon(method), theme.scheme.primary, theme.direction());
        button->setIcon(icon);
        m_methodButtons.push_back(
            {button, icon, method.name(), position <= 8 ? QStringLiteral("F%1").arg(position) : QString()});
        setMethodKeyHeight(button, theme.px(60));
        const PaymentMethodInfo chosen = method;
        connect(button, &QPushButton::clicked, this, [this, chosen] { addMethod(chosen); });
        methodColumn->addWidget(button);
    }
    methodColumn->addStretch(1);
    // The screen's notices (a card still to validate, a refusal) lie at the foot of the methods, in a place kept for
    // them whether one shows or not, in the room the methods leave: no key moves for a notice, none lies over the
    // keypad, Validate or a figure, and the summary and the keys keep their height.
    methodColumn->addWidget(new NoticePlace(methods));
    bodyRow->addWidget(methods);
    bodyRow->addWidget(rule(this, true));

    // Summary.
    auto* summary = new QWidget(this);
    m_summary = summary;
    auto* summaryColumn = new QVBoxLayout(summary);
    summaryColumn->setContentsMargins(theme.px(24), theme.px(16), theme.px(24), theme.px(16));
    summaryColumn->setSpacing(theme.px(8));
    m_due = amountRow(summaryColumn, summary, texts.t(QStringLiteral("pay.due")), QStringLiteral("due"), true);
    m_roundingNote = new QLabel(summary);
    m_roundingNote->setFont(theme.fontAt(13));
    m_roundingNote->setWordWrap(true);
    summaryColumn->addWidget(m_roundingNote);
    summaryColumn->addWidget(rule(summary, false));
    auto* linesBox = new QWidget(summary);
    m_lines = new QVBoxLayout(linesBox);
    m_lines->setContentsMargins(0, 0, 0, 0);
    m_lines->setSpacing(theme.px(6));
    auto* scroll = new WholeLinesScroll(summary);
    scroll->setObjectName(QStringLiteral("paymentLines"));
    m_linesScroll = scroll;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The lines scroll down only: the summary is made wide enough for them (fitColumns).
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(linesBox);
    summaryColumn->addWidget(scroll, 1);
    summaryColumn->addWidget(rule(summary, false));
    m_paid = amountRow(summaryColumn, summary, texts.t(QStringLiteral("pay.paid")), QStringLiteral("paid"), false);
    SummedRows::declare(scroll, m_paid);
    m_remaining =
        amountRow(summaryColumn, summary, texts.t(QStringLiteral("pay.remaining")), QStringLiteral("remaining"), false);
    m_change = amountRow(summaryColumn, summary, texts.t(QStringLiteral("pay.change")), QStringLiteral("change"), true);
    m_error = new QLabel(summary);
    m_error->setObjectName(QStringLiteral("paymentError"));
    m_error->setWordWrap(true);
    m_error->setFont(theme.fontAt(16, 600));
    colourLabel(m_error, StatusColors::danger());
    summaryColumn->addWidget(m_error);
    InView::markError(m_error);
    auto* hint = new QLabel(texts.t(QStringLiteral("pay.hint_keys")), summary);
    hint->setObjectName(QStringLiteral("paymentKeyHint"));
    hint->setFont(theme.fontAt(12));
    hint->setWordWrap(true);
    colourLabel(hint, theme.scheme.onSurfaceVariant);
    summaryColumn->addWidget(hint);
    m_keyHint = hint;
    bodyRow->addWidget(summary, 1);
    bodyRow->addWidget(rule(this, true));

    // Actions.
    auto* actions = new QWidget(this);
    m_actionsColumn = actions;
    auto* actionColumn = new QVBoxLayout(actions);
    actionColumn->setContentsMargins(theme.px(16), theme.px(16), theme.px(16), theme.px(16));
    actionColumn->setSpacing(theme.px(10));
    // What stands above the validate button scrolls when the column is too short even for the smaller keys (a
    // large zoom on a small screen), so that validating and going back always stay in sight and whole.
    auto* upperScroll = new QScrollArea(actions);
    m_upper = upperScroll;
    upperScroll->setObjectName(QStringLiteral("paymentActions"));
    upperScroll->setWidgetResizable(true);
    upperScroll->setFrameShape(QFrame::NoFrame);
    upperScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* upper = new QWidget(upperScroll);
    auto* upperColumn = new QVBoxLayout(upper);
    upperColumn->setContentsMargins(0, 0, 0, 0);
    upperColumn->setSpacing(theme.px(10));
    upperScroll->setWidget(upper);
    m_invoiceHelp = new WrapLabel(upper);
    m_invoiceHelp->setFont(theme.fontAt(12));
    upperColumn->addWidget(m_invoiceHelp);
    m_entryBox = new QWidget(upper);
    upperColumn->addWidget(m_entryBox);
    new QVBoxLayout(m_entryBox);
    m_entryBox->layout()->setContentsMargins(0, 0, 0, 0);
    upperColumn->addStretch(1);
    m_proformaButton =
        Buttons::outlined(texts.t(QStringLiteral("proforma.print")) + QStringLiteral("  (Ctrl+R)"), upper);
    connect(m_proformaButton, &QPushButton::clicked, this, [this] {
        if (m_proforma) {
            m_proforma();
        }
    });
    upperColumn->addWidget(m_proformaButton);
    actionColumn->addWidget(upperScroll, 1);
    m_validate = Buttons::filled(texts.t(QStringLiteral("pay.validate")) + QStringLiteral("  ⏎"), actions);
    m_validate->setObjectName(QStringLiteral("paymentValidate"));
    m_validate->setIcon(IconSet::icon(Icon::CheckCircle, theme.scheme.onPrimary));
    setValidateHeight(theme.px(72));
    m_validateProgress = new ButtonProgress(m_validate);
    connect(m_validate, &QPushButton::clicked, this,
            [this] { start(runValidate(m_entry->check()), QStringLiteral("validate")); });
    actionColumn->addWidget(m_validate);
    bodyRow->addWidget(actions);
    fitColumns();
}

void PaymentScreen::fitColumns() {
    const Theme& theme = Theme::of(this);
    const auto* upper = findChild<QScrollArea*>(QStringLiteral("paymentActions"));
    // On a small screen at a large zoom the columns' margins tighten last, before the figures go under their names.
    const int methodsSide = theme.px(16);
    const int summarySide = theme.px(24);
    const int actionsSide = theme.px(16);
    const int tightSide = theme.px(6);
    const int topAndBottom = theme.px(16);
    const auto setMargins = [&](bool tight) {
        const auto sides = [&](QWidget* column, int side) {
            const int across = tight ? tightSide : side;
            const int down = tight ? tightSide : topAndBottom;
            column->layout()->setContentsMargins(across, down, across, down);
        };
        sides(m_methodsColumn, methodsSide);
        sides(m_summary, summarySide);
        sides(m_actionsColumn, actionsSide);
        static_cast<QVBoxLayout*>(m_summary->layout())->setSpacing(theme.px(tight ? 2 : 8));
        // Validate keeps a large key, a little lower: the keypad above it keeps its rows whole.
        setValidateHeight(theme.px(tight ? 56 : 72));
    };
    setMargins(false);
    int marginsGiven = 2 * (methodsSide + summarySide + actionsSide - 3 * tightSide);
    // The summary holds the figures read aloud and every payment line on one row where it can: the side columns
    // give way first when the window cannot hold the three (a large zoom), the methods down to their longest name
    // and then without their icons, then the keys' column down to its widest row beside its scroll bar. The two
    // rules between the columns take a few pixels.
    const auto showMethods = [this](bool icons, bool hints) {
        for (const MethodButton& method : m_methodButtons) {
            method.button->setIcon(icons ? method.icon : QIcon());
            const bool hinted = hints && !method.hint.isEmpty();
            method.button->setText(hinted ? method.hint + QStringLiteral("  ") + method.name : method.name);
            method.button->setToolTip(hinted || method.hint.isEmpty() ? QString() : method.hint);
        }
    };
    const auto methodsLeast = [&](bool icons, bool hints = true) {
        showMethods(icons, hints);
        int widest = 0;
        for (const MethodButton& method : m_methodButtons) {
            widest = std::max(widest, method.button->sizeHint().width());
        }
        const QMargins around = m_methodsColumn->layout()->contentsMargins();
        return std::max(widest + around.left() + around.right(),
                        m_methodsColumn->layout()->itemAt(0)->sizeHint().width() + around.left() + around.right());
    };
    const bool anyHint = std::any_of(m_methodButtons.begin(), m_methodButtons.end(),
                                     [](const MethodButton& method) { return !method.hint.isEmpty(); });
    const auto share = [&] {
        const int noHintsLeast = anyHint ? methodsLeast(false, false) : 0;
        const int noIconsLeast = methodsLeast(false);
        const int iconsLeast = methodsLeast(true);
        const QMargins summaryMargins = m_summary->layout()->contentsMargins();
        m_summary->layout()->invalidate();
        const int summaryWanted =
            std::max(m_summary->sizeHint().width(), m_linesOneRow + summaryMargins.left() + summaryMargins.right() +
                                                        m_linesScroll->verticalScrollBar()->sizeHint().width());
        const QMargins margins = m_actionsColumn->layout()->contentsMargins();
        // A push button's minimum leaves out part of its padding: the pro-forma key asks for its whole text.
        const int proforma = m_wantProforma ? m_proformaButton->sizeHint().width() : 0;
        PaymentLayout::Columns in;
        in.window = width();
        in.rules = theme.px(6);
        in.summaryWanted = summaryWanted;
        in.methodsWanted = std::max(theme.px(280), iconsLeast);
        in.methodsLeast = iconsLeast;
        in.methodsLeastNoIcons = noIconsLeast;
        in.methodsLeastNoHints = noHintsLeast;
        in.actionsLeast = std::max(actionsContentLeast(), proforma) + margins.left() + margins.right() +
                          upper->verticalScrollBar()->sizeHint().width();
        in.actionsWanted = std::max(theme.px(360), in.actionsLeast);
        in.marginsGiven = marginsGiven;
        return PaymentLayout::columns(in);
    };
    // The back key names its shortcut where the title bar has room for it and every other part at its width; else
    // the shortcut is in its tooltip.
    const QString back = S::of(this).t(QStringLiteral("pay.back_to_cart"));
    // Its text is whole either way: the bar's other parts shrink first.
    m_back->setText(back + QStringLiteral("  (Esc)"));
    m_back->setToolTip(QString());
    m_back->setMinimumWidth(m_back->sizeHint().width());
    QLayout* titleRow = m_back->parentWidget()->layout();
    titleRow->invalidate();
    if (titleRow->sizeHint().width() > width()) {
        m_back->setText(back);
        m_back->setToolTip(QStringLiteral("Esc"));
        m_back->setMinimumWidth(m_back->sizeHint().width());
    }
    // The pro-forma key names its shortcut where there is room for it; else the shortcut is in its tooltip.
    const QString proforma = S::of(this).t(QStringLiteral("proforma.print"));
    m_proformaButton->setText(proforma + QStringLiteral("  (Ctrl+R)"));
    m_proformaButton->setToolTip(QString());
    PaymentLayout::ColumnWidths widths = share();
    if (widths.over > 0) {
        m_proformaButton->setText(proforma);
        m_proformaButton->setToolTip(QStringLiteral("Ctrl+R"));
        widths = share();
    }
    if (widths.tightMargins) {
        setMargins(true);
        marginsGiven = 0;
        widths = share();
    }
    showMethods(widths.methodIcons, widths.methodHints);
    m_methodIcons = widths.methodIcons;
    for (QWidget* icon : m_linesScroll->widget()->findChildren<QWidget*>(QStringLiteral("lineIcon"))) {
        icon->setVisible(m_methodIcons);
    }
    m_methodsColumn->setFixedWidth(widths.methods);
    m_actionsColumn->setFixedWidth(widths.actions);
    fitHeights();
}

int PaymentScreen::actionsContentLeast() const {
    const auto* upper = findChild<QScrollArea*>(QStringLiteral("paymentActions"));
    // The column's own layout learns of a new keypad (a line chosen) or new quick cash keys only at the next turn
    // of the event loop: the parts are asked themselves, polished, so that the keys are measured in the theme's
    // sizes and none lies past the column's edge.
    int least = upper->widget()->minimumSizeHint().width();
    for (QWidget* part : std::initializer_list<QWidget*>{m_keypad, m_chips}) {
        if (part != nullptr) {
            part->ensurePolished();
            least = std::max(least, part->minimumSizeHint().width());
        }
    }
    // A push button's minimum leaves out part of its padding: the exact amount's key asks for its whole text beside
    // the backspace, or it would be cut on both sides.
    if (m_keypad != nullptr) {
        if (const auto* exact = m_keypad->findChild<QPushButton*>(QStringLiteral("paymentExact"))) {
            const QMargins around = m_keypad->layout()->contentsMargins();
            least = std::max(least, m_keypad->backspaceButton()->minimumSizeHint().width() + Theme::of(this).px(6) +
                                        exact->sizeHint().width() + around.left() + around.right());
        }
    }
    return least;
}

void PaymentScreen::fitHeights() {
    const Theme& theme = Theme::of(this);
    // The summary: the key hint, then the cash-rounding note, give way to the payment lines.
    auto* summaryColumn = static_cast<QVBoxLayout*>(m_summary->layout());
    const QMargins margins = summaryColumn->contentsMargins();
    PaymentLayout::Summary summary;
    summary.room = m_summary->height() - margins.top() - margins.bottom();
    summary.spacing = summaryColumn->spacing();
    std::vector<AmountRow*> bigRows;
    const int width = m_summary->width() - margins.left() - margins.right();
    // The remaining row reads zero while a change is due: the change says it all, and the row may give way.
    const PaymentCheck check = m_entry->check();
    const bool remainingAtZero = check.remaining <= 0 && check.change > 0;
    if (const auto* remaining = dynamic_cast<const AmountRow*>(m_remaining->parentWidget())) {
        const int height = remaining->heightAt(width, false);
        if (remainingAtZero) {
            summary.remainingAtZero = height;
        } else {
            summary.kept += height + summary.spacing;
            summary.keptCompact += height + summary.spacing;
        }
    }
    for (int i = 0; i < summaryColumn->count(); ++i) {
        QWidget* part = summaryColumn->itemAt(i)->widget();
        if (part == nullptr || part == m_keyHint || part == m_roundingNote || part == m_linesScroll ||
            part == m_paid->parentWidget() || part == m_remaining->parentWidget() || part->isHidden()) {
            continue;
        }
        auto* pair = dynamic_cast<AmountRow*>(part);
        summary.kept += (pair != nullptr ? pair->heightAt(width, false) : part->sizeHint().height()) + summary.spacing;
        summary.keptCompact +=
            (pair != nullptr ? pair->heightAt(width, true) : part->sizeHint().height()) + summary.spacing;
        if (pair != nullptr && pair->hasCompactFonts()) {
            bigRows.push_back(pair);
        }
    }
    // Read from the rows themselves: the layout leaves new rows out until they are shown, after this. A row's
    // height follows the width the column now has (the method over its amount where it is narrow), which the row
    // itself is given only later.
    const int linesWidth =
        m_summary->width() - margins.left() - margins.right() - m_linesScroll->verticalScrollBar()->sizeHint().width();
    for (int i = 0; i < m_lines->count(); ++i) {
        if (const QWidget* row = m_lines->itemAt(i)->widget()) {
            const auto* line = dynamic_cast<const LineRow*>(row);
            summary.lines +=
                (line != nullptr ? line->heightAt(linesWidth) : row->sizeHint().height()) + m_lines->spacing();
            if (line != nullptr) {
                ++summary.lineCount;
                if (line->heightAt(linesWidth) > summary.tallestLine) {
                    summary.tallestLine = line->heightAt(linesWidth);
                    summary.tallestLineBare = line->heightAt(linesWidth, false);
                }
            }
        }
    }
    summary.keyHint = m_keyHint->heightForWidth(m_summary->width() - margins.left() - margins.right());
    summary.roundingNote =
        m_wantRoundingNote ? m_roundingNote->heightForWidth(m_summary->width() - margins.left() - margins.right()) : 0;
    summary.paid = m_paid->parentWidget()->sizeHint().height();
    const PaymentLayout::SummaryParts parts = PaymentLayout::summary(summary);
    for (AmountRow* row : bigRows) {
        row->setCompact(parts.compactNames);
    }
    m_paid->parentWidget()->setVisible(parts.paid);
    m_remaining->parentWidget()->setVisible(!remainingAtZero || parts.remaining);
    m_keyHint->setVisible(parts.keyHint);
    m_roundingNote->setVisible(m_wantRoundingNote && parts.roundingNote);
    for (int i = 0; i < m_lines->count(); ++i) {
        if (auto* line = dynamic_cast<LineRow*>(m_lines->itemAt(i)->widget())) {
            line->showNote(parts.lineNotes);
        }
    }

    // The method keys share their column's height rather than lie over each other (a short window at a large zoom).
    if (!m_methodButtons.empty()) {
        const auto* column = static_cast<QVBoxLayout*>(m_methodsColumn->layout());
        const QMargins around = column->contentsMargins();
        int room = m_methodsColumn->height() - around.top() - around.bottom() - 3 * column->spacing();
        for (int i = 0; i < column->count(); ++i) {
            QWidget* part = column->itemAt(i)->widget();
            if (part != nullptr && qobject_cast<QPushButton*>(part) == nullptr) {
                room -= part->sizeHint().height();
            }
        }
        const QPushButton* first = m_methodButtons.front().button;
        const int least = std::max(first->fontMetrics().height() + theme.px(12), FingerSize::px(theme, 0));
        const int height = PaymentLayout::methodKeyHeight(room, static_cast<int>(m_methodButtons.size()),
                                                          column->spacing(), theme.px(60), least);
        for (const MethodButton& method : m_methodButtons) {
            setMethodKeyHeight(method.button, height);
        }
    }

    // The keys' column: the keys never smaller than at 100 %, what the cashier can do without gives way.
    if (m_keypad == nullptr) {
        return;
    }
    const auto* upper = findChild<QScrollArea*>(QStringLiteral("paymentActions"));
    const int wanted = theme.px(theme.touchSizes.keypadKey);
    const int least = PaymentLayout::keyLeast(theme.touchSizes.keypadKey, theme.px(36), wanted);
    m_keypad->setShrinkLeast(least);
    PaymentLayout::Actions actions;
    actions.room = upper->height();
    actions.spacing = theme.px(10);
    actions.keySpacing = theme.px(6);
    actions.keyWanted = wanted;
    actions.keyLeast = least;
    std::vector<QWidget*> optional{m_invoiceHelp, m_amountFor, m_chips, m_proformaButton};
    const std::vector<bool> wantedParts{m_wantInvoiceHelp, true, m_chips != nullptr, m_wantProforma};
    // The captions wrap at the width the column has just been given, which its layout has not reached yet.
    const QMargins around = m_actionsColumn->layout()->contentsMargins();
    const int inner = m_actionsColumn->maximumWidth() - around.left() - around.right() -
                      upper->verticalScrollBar()->sizeHint().width();
    for (size_t i = 0; i < optional.size(); ++i) {
        int height = 0;
        if (optional[i] && wantedParts[i]) {
            const auto* caption = dynamic_cast<const WrapLabel*>(optional[i]);
            height = caption != nullptr ? caption->heightAt(inner) : optional[i]->sizeHint().height();
        }
        actions.parts.push_back(height);
    }
    const PaymentLayout::ActionParts shown = PaymentLayout::actions(actions);
    for (size_t i = 0; i < optional.size(); ++i) {
        if (optional[i]) {
            optional[i]->setVisible(wantedParts[i] && shown.shown[i]);
        }
    }
}

void PaymentScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitColumns();
}

QString PaymentScreen::amountText(const char* role) const {
    const auto* label = findChild<QLabel*>(QStringLiteral("amount_") + QLatin1String(role));
    return label ? label->text() : QString();
}

void PaymentScreen::rebuildLines() {
    Layouts::clearLater(m_lines);
    m_linesOneRow = 0;
    const Theme& theme = Theme::of(this);
    const S texts = S::of(this);
    const AppState::BootPtr boot = m_app.appController().state().boot();
    const QString language = texts.languageCode();
    if (m_entry->lines().empty()) {
        auto* empty = new QLabel(texts.t(QStringLiteral("pay.choose_method")), m_lines->parentWidget());
        empty->setAlignment(Qt::AlignCenter);
        colourLabel(empty, theme.scheme.onSurfaceVariant);
        m_lines->addWidget(empty);
        m_lines->addStretch(1);
        return;
    }
    std::vector<QWidget*> rows;
    QWidget* selectedRow = nullptr;
    for (const PaymentLine& line : m_entry->lines()) {
        const QString uuid = line.uuid;
        auto* row = new LineRow(
            [this, uuid] {
                m_entry->select(uuid);
                rebuildEntry();
                refresh();
            },
            m_lines->parentWidget());
        row->setObjectName(QStringLiteral("paymentLine"));
        const bool selected = m_entry->selected() == uuid;
        row->setAutoFillBackground(true);
        QPalette palette = row->palette();
        // The selected line: the primary colour lightly over the surface, so the amount stays easy to read.
        const QColor surface = theme.scheme.surfaceContainerLow;
        const QColor tint = theme.scheme.primary;
        const double share = selected ? 0.16 : 0.0;
        palette.setColor(QPalette::Window, QColor::fromRgbF(surface.redF() * (1 - share) + tint.redF() * share,
                                                            surface.greenF() * (1 - share) + tint.greenF() * share,
                                                            surface.blueF() * (1 - share) + tint.blueF() * share));
        row->setPalette(palette);
        auto* frame = new QVBoxLayout(row);
        frame->setContentsMargins(theme.px(12), theme.px(8), theme.px(12), theme.px(8));
        // The method on the start side, its amount on the end side, the amount under the method when the column is
        // narrow (a large zoom, a long name): the row never asks the summary for more than its wider half.
        auto* method = new QWidget(row);
        auto* layout = new QHBoxLayout(method);
        layout->setContentsMargins(0, 0, 0, 0);
        const Icon icon =
            line.method.isCash() ? Icon::Cash : (line.method.isTerminal() ? Icon::Contactless : Icon::Card);
        auto* iconLabel = new QLabel(method);
        iconLabel->setObjectName(QStringLiteral("lineIcon"));
        iconLabel->setVisible(m_methodIcons);
        iconLabel->setPixmap(IconSet::pixmap(icon, theme.scheme.primary, theme.px(28), devicePixelRatioF(),
                                             Theme::of(this).direction()));
        layout->addWidget(iconLabel);
        // On the start side whatever the name's own language (a French name would sit by the amount in Arabic).
        const Qt::Alignment start =
            Qt::AlignAbsolute | Qt::AlignVCenter | (theme.rightToLeft() ? Qt::AlignRight : Qt::AlignLeft);
        auto* name = new QLabel(line.method.name(), method);
        name->setAlignment(start);
        name->setFont(theme.fontAt(17, 600));
        layout->addWidget(name, 1);
        WrapLabel* note = nullptr;
        if (const std::optional<QString> state = PaymentEntry::terminalStateKey(line, m_busy)) {
            QString second = texts.t(*state);
            if (line.approved && line.cardType && !line.cardType->isEmpty()) {
                second += QStringLiteral(" · ") + *line.cardType;
            }
            note = new WrapLabel(row);
            note->setObjectName(QStringLiteral("lineTerminalState"));
            note->setText(second);
            note->setAlignment(start);
            note->setFont(theme.fontAt(12));
        }
        auto* figure = new QWidget(row);
        auto* figureRow = new QHBoxLayout(figure);
        figureRow->setContentsMargins(0, 0, 0, 0);
        if (line.approved) {
            auto* lock = new QLabel(figure);
            lock->setPixmap(IconSet::pixmap(Icon::Lock, kGreen, theme.px(22), devicePixelRatioF()));
            figureRow->addWidget(lock);
        }
        auto* amount = new QLabel(
            boot ? Fmt::money(line.amount, boot->currency(), language) : Fmt::number(language, line.amount), figure);
        amount->setObjectName(QStringLiteral("lineAmount"));
        amount->setFont(theme.fontAt(24, 700));
        figureRow->addWidget(amount);
        if (!line.approved) {
            QPushButton* remove = Buttons::make(ButtonKind::Icon, QString(), figure);
            remove->setObjectName(QStringLiteral("removeLine"));
            remove->setIcon(IconSet::icon(Icon::CancelCircle, theme.scheme.onSurfaceVariant));
            if (theme.inputs.touch) {
                // A finger's size at least, at any zoom.
                // In the key's own rule: the theme's rule for icon keys would win over a size set in code.
                remove->setStyleSheet(
                    QStringLiteral("min-width: %1px; min-height: %1px;").arg(std::max(44, theme.px(44))));
            }
            connect(remove, &QPushButton::clicked, this, [this, uuid] { removeLine(uuid); });
            figureRow->addWidget(remove);
        }
        auto* pair = new AmountRow(method, figure, theme.px(12), row);
        frame->addWidget(pair);
        if (note != nullptr) {
            frame->addWidget(note);
        }
        row->setParts(pair, note);
        m_lines->addWidget(row);
        rows.push_back(row);
        if (selected) {
            selectedRow = row;
        }
        // The row's width on one line without the icon, which gives way first.
        const int iconWidth = iconLabel->isVisibleTo(row) ? iconLabel->sizeHint().width() + layout->spacing() : 0;
        m_linesOneRow = std::max(m_linesOneRow, pair->sizeHint().width() - iconWidth + frame->contentsMargins().left() +
                                                    frame->contentsMargins().right());
    }
    m_lines->addStretch(1);
    // Room for the widest line beside the scroll bar, asked of the columns beside it.
    // Read from the rows themselves: the layout leaves them out until they are shown, after this.
    int widest = 0;
    for (int i = 0; i < m_lines->count(); ++i) {
        if (const QWidget* row = m_lines->itemAt(i)->widget()) {
            widest = std::max(widest, row->minimumSizeHint().width());
        }
    }
    m_linesScroll->setMinimumWidth(widest + m_linesScroll->verticalScrollBar()->sizeHint().width());
    m_linesScroll->setLines(std::move(rows), selectedRow);
}

void PaymentScreen::rebuildEntry() {
    QLayout* layout = m_entryBox->layout();
    Layouts::clearLater(layout);
    m_keypad = nullptr;
    m_chips = nullptr;
    m_amountFor = nullptr;
    const PaymentLine* line = m_entry->selectedLine();
    if (!line) {
        return;
    }
    const Theme& theme = Theme::of(this);
    const S texts = S::of(this);
    m_amountFor = new WrapLabel(m_entryBox);
    m_amountFor->setFont(theme.fontAt(15, 600));
    layout->addWidget(m_amountFor);
    QPushButton* exact = Buttons::outlined(texts.t(QStringLiteral("pay.exact")), m_entryBox);
    exact->setObjectName(QStringLiteral("paymentExact"));
    connect(exact, &QPushButton::clicked, this, [this] {
        m_entry->exact();
        refresh();
    });
    m_keypad = new NumericKeypad(
        m_entry->typed(), [this](const QString& text) { setInput(text); }, true, {exact}, m_entryBox);
    // The action column is the tallest of the screen: its keys give way before anything is laid over another.
    m_keypad->setShrinkable(true);
    static_cast<QVBoxLayout*>(layout)->addWidget(m_keypad, 1);
    if (line->method.isCash()) {
        m_chips = new ChipRow(theme.px(6), m_entryBox);
        m_chips->setObjectName(QStringLiteral("quickCash"));
        layout->addWidget(m_chips);
    }
}

void PaymentScreen::refresh() {
    const bool holding = m_busy || m_entry->hasApprovedCard();
    m_paymentHold = holding ? (m_paymentHold ? m_paymentHold : m_app.appController().holdForPayment()) : nullptr;
    const S texts = S::of(this);
    const QString language = texts.languageCode();
    const AppState& app = m_app.appController().state();
    const AppState::BootPtr boot = app.boot();
    const PosState& sale = m_app.posController().state();
    const PaymentCheck check = m_entry->check();
    auto money = [&](double amount) {
        return boot ? Fmt::money(amount, boot->currency(), language) : Fmt::number(language, amount);
    };
    m_offline->setVisible(!app.online());
    m_due->setText(money(check.due));
    const CartTotals& totals = sale.totals();
    const bool rounding = boot && boot->config().cashRoundingEnabled() && totals.dueCash != totals.dueOther;
    m_wantRoundingNote = rounding;
    if (rounding) {
        m_roundingNote->setText(texts.t(QStringLiteral("pay.cash_rounding_note"),
                                        {{QStringLiteral("cash"), Fmt::isolated(money(totals.dueCash))},
                                         {QStringLiteral("other"), Fmt::isolated(money(totals.dueOther))}}));
    }
    rebuildLines();
    m_paid->setText(money(check.paid));
    m_remaining->setText(money(check.remaining));
    colourLabel(m_remaining, check.remaining > 0 ? std::optional<QColor>(StatusColors::danger()) : std::nullopt);
    m_change->setText(money(check.change));
    colourLabel(m_change, check.change > 0 ? std::optional<QColor>(kGreen) : std::nullopt);
    const bool showError = check.error && !m_entry->lines().empty();
    m_error->setVisible(showError);
    m_error->setText(showError ? texts.t(*check.error) : QString());

    const std::optional<Partner>& partner = sale.cart().partner;
    m_customer->setFullText(partner ? partner->name() : texts.t(QStringLiteral("pos.customer_none")));
    const bool canInvoice = boot && boot->config().canInvoice();
    m_invoice->setVisible(canInvoice);
    m_wantInvoiceHelp = canInvoice;
    m_invoice->setChecked(sale.cart().toInvoice);
    m_invoice->setEnabled(partner.has_value());
    m_invoiceHelp->setText(
        texts.t(partner ? QStringLiteral("pay.invoice_help") : QStringLiteral("pay.invoice_needs_customer")));

    if (const PaymentLine* line = m_entry->selectedLine()) {
        if (m_amountFor) {
            m_amountFor->setText(
                texts.t(QStringLiteral("pay.amount_for"), {{QStringLiteral("method"), line->method.name()}}));
        }
        if (m_keypad) {
            m_keypad->setText(m_entry->typed());
        }
        if (m_chips) {
            std::vector<QPushButton*> chips;
            for (const double amount : quickCashAmounts(check.due)) {
                QPushButton* chip = Buttons::outlined(Fmt::number(language, amount, 0), m_chips);
                chip->setObjectName(QStringLiteral("quickCashChip"));
                connect(chip, &QPushButton::clicked, this, [this, amount] {
                    m_entry->quickCash(amount);
                    refresh();
                });
                chips.push_back(chip);
            }
            static_cast<ChipRow*>(m_chips)->setButtons(std::move(chips));
        }
    }
    m_wantProforma = m_app.settings().state().proforma();
    m_proformaButton->setEnabled(!m_busy);
    if (!m_busy) {
        m_validate->setText(texts.t(QStringLiteral("pay.validate")) + QStringLiteral("  ⏎"));
    }
    m_validateProgress->setBusy(m_busy);
    m_validate->setEnabled(check.ok() && !m_busy);
    m_back->setEnabled(!m_busy);
    fitColumns();
}

void PaymentScreen::addMethod(const PaymentMethodInfo& method) {
    m_entry->addMethod(method);
    rebuildEntry();
    refresh();
}

void PaymentScreen::setInput(const QString& text) {
    m_entry->setInput(text);
    refresh();
}

bool PaymentScreen::isTop() const {
    const Navigator* nav = Navigator::of(this);
    return nav && nav->hasInput(Route::of(this));
}

bool PaymentScreen::leave() {
    if (m_entry->hasApprovedCard()) {
        showToast(this, S::of(this).t(QStringLiteral("terminal.must_validate")), false, true);
        return false;
    }
    if (Route* route = Route::of(this)) {
        route->finish(false);
    }
    return true;
}

bool PaymentScreen::eventFilter(QObject* watched, QEvent* event) {
    // The columns' heights are known only once their layouts have run: what gives way is decided again then, or
    // the captions would stay hidden under the measure taken while the screen was opening.
    if (event->type() == QEvent::Resize && (watched == m_upper || watched == m_summary)) {
        fitHeights();
        return false;
    }
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        if (handleKey(static_cast<const QKeyEvent&>(*event))) {
            event->accept();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool PaymentScreen::handleKey(const QKeyEvent& event) {
    if (event.type() != QEvent::KeyPress || m_busy || !isTop()) {
        return false;
    }
    const int key = event.key();
    if (key >= Qt::Key_F1 && key <= Qt::Key_F8) {
        if (m_entry->addMethodAt(key - Qt::Key_F1)) {
            rebuildEntry();
            refresh();
        }
        return true;
    }
    switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Enter: {
            const PaymentCheck check = m_entry->check();
            if (check.ok()) {
                start(runValidate(check), QStringLiteral("validate"));
            }
            return true;
        }
        case Qt::Key_Escape:
            leave();
            return true;
        case Qt::Key_Backspace:
            m_entry->backspace();
            refresh();
            return true;
        case Qt::Key_Delete:
            if (const PaymentLine* line = m_entry->selectedLine(); line && line->heldByTerminal()) {
                removeLine(line->uuid);
                return true;
            }
            m_entry->removeSelected();
            rebuildEntry();
            refresh();
            return true;
        default:
            break;
    }
    if (key == Qt::Key_R && (event.modifiers() & Qt::ControlModifier)) {
        if (m_proforma) {
            m_proforma();
        }
        return true;
    }
    const QString text = event.text();
    if (text.size() == 1 && !(event.modifiers() & Qt::ControlModifier)) {
        if (m_entry->typeChar(text.front())) {
            refresh();
            return true;
        }
    }
    return false;
}

QCoro::Task<void> PaymentScreen::validate() {
    co_await runValidate(m_entry->check());
}

QCoro::Task<void> PaymentScreen::runValidate(PaymentCheck check) {
    const std::shared_ptr<bool> alive = m_alive;
    QPointer<PaymentScreen> self = this;
    if (m_busy || !check.ok()) {
        co_return;
    }
    const S texts = S::of(this);
    const AppState& state = m_app.appController().state();
    const bool online = state.online();
    if (!online && !(state.boot() && state.boot()->config().offlineSales())) {
        showToast(this, texts.t(QStringLiteral("err.OFFLINE_NOT_ALLOWED")), true);
        co_return;
    }
    m_busy = true;
    refresh();
    std::exception_ptr failure;
    try {
        const std::vector<PaymentLine> lines = m_entry->lines();
        for (const PaymentLine& original : lines) {
            if (!original.method.isTerminal() || original.approved) {
                continue;
            }
            if (!online) {
                showToast(this, texts.t(QStringLiteral("terminal.offline")), true);
                m_busy = false;
                refresh();
                co_return;
            }
            const TerminalOutcome terminal = co_await runTerminalPayment(this, m_app, original, m_terminalTimings);
            if (!*alive) {
                co_return;
            }
            m_entry->update(terminal.line);
            refresh();
            if (!terminal.approved) {
                m_busy = false;
                refresh();
                co_return;
            }
        }
        std::vector<PaymentLine> payments = m_entry->lines();
        AppContext* app = &m_app;
        const QPointer<Navigator> nav = Navigator::of(this);
        // The cart empties as the server takes the sale; the sale stays under way until its documents are out.
        const std::shared_ptr<const void> saleHold = app->posController().holdSaleFinish();
        const SaleOutcome outcome = co_await app->posController().checkout(payments, check.change);
        if (!*alive) {
            // Closed while the server took the sale: its receipt still goes out, through the window.
            if (nav) {
                co_await finishSale(nav, *app, outcome);
            }
            co_return;
        }
        const bool done = co_await finishSale(this, m_app, outcome);
        if (!*alive) {
            co_return;
        }
        if (done) {
            if (Route* route = Route::of(this)) {
                route->finish(true);
            }
            co_return;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!*alive) {
        co_return;
    }
    if (failure) {
        co_await infoDialog(this, texts.t(QStringLiteral("pay.rejected_title")), texts.error(failure));
        if (!*alive) {
            co_return;
        }
    }
    m_busy = false;
    refresh();
}

QCoro::Task<void> PaymentScreen::chooseCustomer() {
    if (!m_chooseCustomer) {
        co_return;
    }
    const std::shared_ptr<bool> alive = m_alive;
    const std::optional<Partner> current = m_app.posController().state().cart().partner;
    const CustomerChooser chooser = m_chooseCustomer;
    const std::optional<std::optional<Partner>> choice = co_await chooser(current);
    if (*alive && choice) {
        m_app.posController().setPartner(*choice);
    }
}

QCoro::Task<void> PaymentScreen::switchInvoice(bool on) {
    const std::shared_ptr<bool> alive = m_alive;
    if (on && m_guard) {
        const Guard guard = m_guard;
        const bool granted = co_await guard(Perm::invoice);
        if (!*alive || !granted) {
            co_return;
        }
    }
    m_app.posController().setToInvoice(on);
}

QCoro::Task<void> openPaymentScreen(QWidget* context, AppContext& app, std::optional<PaymentMethodInfo> method,
                                    PaymentScreen::Guard guard) {
    Navigator* nav = Navigator::of(context);
    if (!nav) {
        co_return;
    }
    auto* screen = new PaymentScreen(app, std::move(method));
    screen->setGuard(std::move(guard));
    // The customer and the pro-forma go through the same back-office routines as on the sale screen; the context
    // is shared with the work it starts, so a print outlives the screen.
    auto office = std::make_shared<BackofficeContext>(app);
    screen->setCustomerChooser([screen, office](std::optional<Partner> current) {
        return choosePaymentCustomer(office, screen, std::move(current));
    });
    screen->setProformaPrinter([screen, office, &app] {
        spawn(
            [](std::shared_ptr<BackofficeContext> keep, QPointer<PaymentScreen> over) -> QCoro::Task<void> {
                if (over) {
                    co_await printProforma(over, *keep);
                }
            }(office, screen),
            QStringLiteral("Pro-forma"), app.services().logger());
    });
    auto* route = new Route(Route::Kind::Page, screen);
    co_await nav->push(route);
}

}  // namespace corvel
