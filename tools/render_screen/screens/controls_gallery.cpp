// The shared controls and dialogs over a page of fixture content.

#include <QBuffer>
#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QScrollArea>
#include <QThread>
#include <QVBoxLayout>

#include "core/fmt.h"
#include "l10n/tr_context.h"
#include "screen_registry.h"
#include "ui/controls/button_progress.h"
#include "ui/controls/buttons.h"
#include "ui/controls/dialogs.h"
#include "ui/controls/error_banner.h"
#include "ui/controls/icon_note.h"
#include "ui/controls/icon_set.h"
#include "ui/controls/navigator.h"
#include "ui/controls/numeric_keypad.h"
#include "ui/controls/pdf_dialog.h"
#include "ui/controls/route.h"
#include "ui/controls/shadow_caster.h"
#include "ui/controls/status_chip.h"
#include "ui/screens/common/card_grid.h"
#include "ui/screens/common/closing_card_payment.h"
#include "ui/screens/common/closing_print_jobs.h"
#include "ui/theme/pos_look.h"
#include "ui/theme/theme.h"

namespace corvel {

namespace {

// The sale screen's header colours (PosLook), with chips drawn solid over a gradient.
class HeaderSample : public QWidget {
public:
    explicit HeaderSample(QWidget* parent) : QWidget(parent) {
        auto* row = new QHBoxLayout(this);
        const Theme& theme = Theme::of(this);
        row->setContentsMargins(theme.px(16), theme.px(8), theme.px(16), theme.px(8));
        m_title = new QLabel(QStringLiteral("Corvel POS"), this);
        m_title->setFont(theme.fontAt(20, 700));
        row->addWidget(m_title);
        row->addStretch(1);
        const PosLook look = PosLook::of(this);
        const bool solid = look.headerGradient.has_value();
        row->addWidget(new StatusChip(TrContext::tr(this, QStringLiteral("pay.paid")), QColor(0xFF16A34Au),
                                      Icon::CheckCircle, solid, this));
        row->addWidget(new StatusChip(TrContext::tr(this, QStringLiteral("orders.offline")), StatusColors::warning(),
                                      Icon::CloudOff, solid, this));
        QPalette palette = m_title->palette();
        palette.setColor(QPalette::WindowText, look.onHeader);
        m_title->setPalette(palette);
        setFixedHeight(theme.px(64));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), PosLook::of(this).headerBrush(rect(), layoutDirection()));
    }

private:
    QLabel* m_title;
};

QFrame* card(QWidget* parent, const QString& name, double price, const QString& language) {
    auto* frame = new QFrame(parent);
    frame->setProperty("card", true);
    ShadowCaster::attachCard(frame);
    const Theme& theme = Theme::of(parent);
    // The strut is the card's least height; a title wrapped on more lines makes it taller (a fixed minimum
    // would hold it to that height and cut the lines).
    auto* strut = new QHBoxLayout(frame);
    strut->setContentsMargins(0, 0, 0, 0);
    strut->addStrut(theme.px(88));
    auto* column = new QVBoxLayout();
    strut->addLayout(column);
    column->setContentsMargins(theme.px(14), theme.px(12), theme.px(14), theme.px(12));
    auto* title = new QLabel(name, frame);
    title->setProperty("role", QStringLiteral("title"));
    title->setWordWrap(true);
    auto* amount = new QLabel(Fmt::number(language, price) + QStringLiteral(" MAD"), frame);
    amount->setProperty("role", QStringLiteral("caption"));
    column->addWidget(title);
    column->addWidget(amount);
    column->addStretch(1);
    return frame;
}

// A scrolling canvas for the samples, where a large zoom leaves them less than their height.
QWidget* scrollingCanvas(QWidget* page, QVBoxLayout* outer, int stretch) {
    auto* scroll = new QScrollArea(page);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* canvas = new QWidget(scroll);
    canvas->setAutoFillBackground(false);
    scroll->setWidget(canvas);
    outer->addWidget(scroll, stretch);
    return canvas;
}

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setProperty("divider", true);
    return line;
}

// The page and the controls a message bar must stand clear of.
struct Gallery {
    QWidget* page;
    QList<QWidget*> controls;
};

Gallery galleryPage(const QString& language) {
    auto* page = new QWidget();
    page->setObjectName(QStringLiteral("gallery"));
    const auto tr = [page](const char* key) { return TrContext::tr(page, QString::fromLatin1(key)); };
    const Theme& theme = Theme::of(page);
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(new HeaderSample(page));

    // The samples scroll under the header where a large zoom leaves them less than their height.
    QWidget* canvas = scrollingCanvas(page, outer, 1);

    auto* body = new QHBoxLayout(canvas);
    const int pad = theme.px(20);
    body->setContentsMargins(pad, pad, pad, pad);
    body->setSpacing(theme.px(28));

    auto* left = new QVBoxLayout();
    left->setSpacing(theme.px(16));
    body->addLayout(left, 3);
    QList<QWidget*> controls;

    // Chips and cards (captions a message bar may lie over) above the controls it must leave clear: at a large
    // zoom the bar then finds room above the controls.
    auto* chips = new QHBoxLayout();
    chips->setSpacing(theme.px(8));
    chips->addWidget(new StatusChip(tr("pay.paid"), QColor(0xFF16A34Au), Icon::CheckCircle, false, page));
    chips->addWidget(new StatusChip(tr("orders.offline"), StatusColors::warning(), Icon::CloudOff, false, page));
    chips->addWidget(new StatusChip(tr("print.offline"), StatusColors::danger(), Icon::PrinterOff, false, page));
    chips->addWidget(new StatusChip(tr("pos.pricelist"), theme.scheme.primary, std::nullopt, false, page));
    chips->addStretch(1);
    left->addLayout(chips);
    left->addWidget(divider(page));

    // Four to a row where each keeps its least width (the whole row at 100 %), else fewer to a row.
    auto* cards = new CardGrid(CardGrid::Rule::minWidth, 200, page);
    cards->setCards({card(page, QStringLiteral("Café noir"), 12, language),
                     card(page, QStringLiteral("Croissant au beurre"), 8.5, language),
                     card(page, QStringLiteral("شاي بالنعناع"), 15, language),
                     card(page, QStringLiteral("Eau minérale 1,5 L — pack de 6 bouteilles"), 36, language)});
    left->addWidget(cards);
    left->addWidget(divider(page));

    // As many to a row as keep each key wider than its longest text (three at 100 %, two at a large zoom on a
    // narrow till): a fixed three left "Mettre en attente" less than its text at 160 % on a 1024-pixel window.
    auto* buttons = new CardGrid(CardGrid::Rule::minWidth, 200, page);
    std::vector<QWidget*> keys;
    keys.push_back(Buttons::filled(tr("pos.pay"), page));
    QPushButton* danger = Buttons::filled(tr("pos.clear_cart"), page);
    Buttons::setDanger(danger, true);
    keys.push_back(danger);
    QPushButton* disabled = Buttons::filled(tr("pay.validate"), page);
    disabled->setEnabled(false);
    keys.push_back(disabled);
    QPushButton* working = Buttons::filled(tr("pay.validate"), page);
    working->setObjectName(QStringLiteral("workingButton"));
    keys.push_back(working);
    (new ButtonProgress(working))->setBusy(true);
    keys.push_back(Buttons::outlined(tr("pos.hold"), page));
    keys.push_back(Buttons::text(tr("common.cancel"), page));
    controls.append(QList<QWidget*>(keys.begin(), keys.end()));
    buttons->setCards(std::move(keys));
    left->addWidget(buttons);

    left->addWidget(divider(page));

    auto* search = new QLineEdit(page);
    search->setPlaceholderText(tr("pos.search_hint"));
    left->addWidget(search);
    auto* fields = new QHBoxLayout();
    fields->setSpacing(theme.px(10));
    auto* filled = new QLineEdit(QStringLiteral("Sans sucre, bien chaud"), page);
    fields->addWidget(filled, 2);
    auto* off = new QLineEdit(QStringLiteral("0612345678"), page);
    off->setEnabled(false);
    fields->addWidget(off, 1);
    auto* combo = new QComboBox(page);
    combo->addItems({tr("pos.pricelist_none"), QStringLiteral("Grossistes")});
    fields->addWidget(combo, 2);
    controls.append({search, filled, off, combo});
    left->addLayout(fields);

    auto* banner = new ErrorBanner(page);
    banner->setErrorKey(QStringLiteral("pos.open_price_invalid"));
    banner->setCloseAction([] {});
    left->addStretch(1);

    auto* right = new QVBoxLayout();
    right->setSpacing(theme.px(10));
    body->addLayout(right, 1);
    auto* shown = new QLabel(QStringLiteral("12,5"), page);
    shown->setLayoutDirection(Qt::LeftToRight);
    shown->setAlignment(Qt::AlignRight | Qt::AlignVCenter | Qt::AlignAbsolute);
    shown->setFont(theme.fontAt(28, 500));
    right->addWidget(shown);
    auto* keypad = new NumericKeypad(QStringLiteral("12.5"), nullptr, true, {}, page);
    keypad->setChangeCallback([keypad, shown, language](const QString& text) {
        keypad->setText(text);
        shown->setText(KeypadReducer::display(text, language));
    });
    keypad->setShrinkable(true);
    right->addWidget(keypad);
    controls.append(keypad);
    // Under the keypad: the column of samples has no room left for it at a large zoom.
    right->addWidget(banner);
    controls.append(banner);
    right->addStretch(1);
    return {page, controls};
}

// Every icon of the set at two sizes, in the text colour and the primary colour, numbered in the set's order.
QWidget* iconsPage() {
    auto* page = new QWidget();
    page->setObjectName(QStringLiteral("icons"));
    const Theme& theme = Theme::of(page);
    // The set and its notices scroll where a large zoom leaves them less than their height.
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    QWidget* canvas = scrollingCanvas(page, outer, 0);
    auto* grid = new QGridLayout(canvas);
    grid->setSpacing(theme.px(12));
    // Twelve to a row leaves each icon less than its width past 125 %.
    const int kColumns = theme.scale() > 1.25 ? 9 : 12;
    for (int i = 0; i < IconSet::kCount; ++i) {
        auto* cell = new QWidget(page);
        auto* column = new QVBoxLayout(cell);
        column->setContentsMargins(0, 0, 0, 0);
        auto* row = new QHBoxLayout();
        for (const auto& [size, color] :
             {std::pair{theme.px(32), theme.scheme.onSurface}, std::pair{theme.px(20), theme.scheme.primary}}) {
            auto* icon = new QLabel(cell);
            icon->setPixmap(
                IconSet::pixmap(static_cast<Icon>(i), color, size, page->devicePixelRatioF(), page->layoutDirection()));
            row->addWidget(icon, 0, Qt::AlignBottom);
        }
        row->addStretch(1);
        column->addLayout(row);
        auto* number = new QLabel(QString::number(i), cell);
        number->setProperty("role", "caption");
        column->addWidget(number);
        grid->addWidget(cell, i / kColumns, i % kColumns);
    }
    // The notices that carry an icon: the correction band of the cart and the orders screen's offline line.
    const int below = IconSet::kCount / kColumns + 1;
    auto* band = new IconNote(Icon::Restore, QColor(0xFFEA580Cu), true, page);
    band->setText(TrContext::tr(page, QStringLiteral("pos.editing_order"),
                                {{QStringLiteral("name"), QStringLiteral("Shop/0041")}}));
    grid->addWidget(band, below, 0, 1, kColumns / 2);
    auto* offline = new IconNote(Icon::CloudOff, theme.scheme.onSurfaceVariant, false, page);
    offline->setText(TrContext::tr(page, QStringLiteral("orders.odoo_offline")));
    grid->addWidget(offline, below + 1, 0, 1, kColumns / 2);
    grid->setRowStretch(below + 2, 1);
    return page;
}

void showGallery(RenderContext& ctx) {
    const Gallery gallery = galleryPage(ctx.language);
    auto* route = new Route(Route::Kind::Page, gallery.page);
    // Buttons and fields fill the column at a large zoom: the message bar stands above them, over the header.
    route->setToastClearOf(gallery.controls);
    ctx.nav->show(route);
}

QString tr(RenderContext& ctx, const char* key) {
    return TrContext::tr(ctx.nav, QString::fromLatin1(key));
}

}  // namespace

CORVEL_RENDER_SCREEN("gallery", "Buttons, chips, cards, fields, error banner, keypad, header", showGallery);

CORVEL_RENDER_SCREEN("icons", "Every icon of the set, numbered in its order",
                     [](RenderContext& ctx) { ctx.nav->show(new Route(Route::Kind::Page, iconsPage())); });

CORVEL_RENDER_SCREEN("dialog.info", "Information dialog", [](RenderContext& ctx) {
    showGallery(ctx);
    infoDialog(ctx.nav, tr(ctx, "pay.offline_title"), tr(ctx, "pay.offline_confirm"));
});

CORVEL_RENDER_SCREEN("dialog.restore_unvouched", "The start's notice of a restore whose numbers are unknown",
                     [](RenderContext& ctx) {
                         showGallery(ctx);
                         infoDialog(ctx.nav, tr(ctx, "notice.restore_title"), tr(ctx, "notice.restore_unvouched"));
                     });

CORVEL_RENDER_SCREEN("dialog.restore_other", "The start's notice of another workstation's backup restored",
                     [](RenderContext& ctx) {
                         showGallery(ctx);
                         infoDialog(ctx.nav, tr(ctx, "notice.restore_title"), tr(ctx, "notice.restore_other"));
                     });

CORVEL_RENDER_SCREEN("dialog.restore_other_confirm",
                     "The database page's confirmation of another workstation's backup, with sales of this one unsent",
                     [](RenderContext& ctx) {
                         showGallery(ctx);
                         const QString message =
                             TrContext::tr(ctx.nav, QStringLiteral("db.restore_confirm"),
                                           {{QStringLiteral("file"), QStringLiteral("corvel_pos_2026-03-07_09-05.db")},
                                            {QStringLiteral("products"), 1840},
                                            {QStringLiteral("partners"), 312},
                                            {QStringLiteral("orders"), 96}}) +
                             QStringLiteral("\n\n") +
                             TrContext::tr(ctx.nav, QStringLiteral("db.restore_other_named"),
                                           {{QStringLiteral("name"), Fmt::isolated(QStringLiteral("Caisse 2"))}}) +
                             QStringLiteral("\n\n") +
                             TrContext::tr(ctx.nav, QStringLiteral("db.restore_unsynced_warning"),
                                           {{QStringLiteral("n"), 2}});
                         confirmDialog(ctx.nav, tr(ctx, "db.restore_title"), message, ConfirmOptions{QString(), true});
                     });

CORVEL_RENDER_SCREEN("dialog.restore_other_offer",
                     "The start's offer of the newest backup, which another workstation made", [](RenderContext& ctx) {
                         showGallery(ctx);
                         confirmDialog(ctx.nav, tr(ctx, "startfail.title"), tr(ctx, "db.restore_unknown_owner"),
                                       ConfirmOptions{tr(ctx, "db.restore_anyway"), true});
                     });

CORVEL_RENDER_SCREEN("dialog.confirm", "Confirmation dialog", [](RenderContext& ctx) {
    showGallery(ctx);
    confirmDialog(ctx.nav, tr(ctx, "print.reset"), tr(ctx, "print.reset_confirm"));
});

CORVEL_RENDER_SCREEN("dialog.confirm_danger", "Confirmation dialog, danger", [](RenderContext& ctx) {
    showGallery(ctx);
    confirmDialog(ctx.nav, tr(ctx, "pos.clear_cart"), tr(ctx, "pos.clear_cart_confirm"),
                  ConfirmOptions{tr(ctx, "pos.clear_cart"), true});
});

CORVEL_RENDER_SCREEN("dialog.closing_prints", "Closing with documents waiting for the printer", [](RenderContext& ctx) {
    showGallery(ctx);
    QList<PrintJobInfo> jobs(3);
    jobs[0].kind = PrintJobKind::sessionReport;
    jobs[1].kind = PrintJobKind::receipt;
    jobs[2].kind = PrintJobKind::receipt;
    ClosingPrintJobs::ask(ctx.nav, jobs);
});

CORVEL_RENDER_SCREEN("dialog.closing_card_payment", "Closing while a card payment waits for the terminal",
                     [](RenderContext& ctx) {
                         showGallery(ctx);
                         ClosingCardPayment::ask(ctx.nav);
                     });

CORVEL_RENDER_SCREEN("dialog.text", "Text dialog, one line", [](RenderContext& ctx) {
    showGallery(ctx);
    textDialog(ctx.nav, tr(ctx, "pos.note"), QStringLiteral("Sans sucre, bien chaud"));
});

CORVEL_RENDER_SCREEN("dialog.text_lines", "Text dialog, four lines", [](RenderContext& ctx) {
    showGallery(ctx);
    textDialog(ctx.nav, tr(ctx, "session.notes"), QStringLiteral("Fond de caisse compté.\nRouleau changé."), 4);
});

CORVEL_RENDER_SCREEN("dialog.number", "Number dialog with 1.5 and a maximum of 100", [](RenderContext& ctx) {
    showGallery(ctx);
    numberDialog(ctx.nav, tr(ctx, "pos.qty"), NumberDialogOptions{std::nullopt, 1.5, 100.0});
});

CORVEL_RENDER_SCREEN("dialog.number_hint", "Number dialog showing the hint 3", [](RenderContext& ctx) {
    showGallery(ctx);
    numberDialog(ctx.nav, tr(ctx, "pos.price"), NumberDialogOptions{3.0, std::nullopt, std::nullopt});
});

CORVEL_RENDER_SCREEN("toast.info", "Information toast", [](RenderContext& ctx) {
    showGallery(ctx);
    showToast(ctx.nav, tr(ctx, "print.sent"));
});

CORVEL_RENDER_SCREEN("toast.warning", "Warning toast", [](RenderContext& ctx) {
    showGallery(ctx);
    showToast(ctx.nav, tr(ctx, "pos.msg_discount_not_allowed"), false, true);
});

CORVEL_RENDER_SCREEN("toast.error", "Error toast", [](RenderContext& ctx) {
    showGallery(ctx);
    showToast(ctx.nav, tr(ctx, "pos.msg_prices_updated"), true);
});

namespace {

// A session's report on one A4 page, as the till's documents lay it out: a heading, then a label and an amount a line.
QByteArray sessionReportPdf() {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setResolution(150);
    QPainter painter(&writer);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(16);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(QRect(100, 100, 1040, 80), Qt::AlignCenter, QStringLiteral("Épicerie Corvel — Rapport X"));
    font.setPointSize(10);
    font.setBold(false);
    painter.setFont(font);
    const QStringList labels{
        QStringLiteral("Ventes"),   QStringLiteral("Espèces"),        QStringLiteral("Carte bancaire"),
        QStringLiteral("Virement"), QStringLiteral("Remboursements"), QStringLiteral("TVA 20 %"),
        QStringLiteral("TVA 7 %"),  QStringLiteral("Remises"),        QStringLiteral("Total")};
    int y = 260;
    for (int i = 0; i < labels.size(); ++i, y += 56) {
        painter.drawText(QRect(100, y, 700, 50), Qt::AlignVCenter, labels[i]);
        painter.drawText(QRect(800, y, 340, 50), Qt::AlignVCenter | Qt::AlignRight,
                         QStringLiteral("%1,%2 DH").arg(1200 - i * 97).arg(10 + i * 7));
    }
    painter.end();
    return buffer.data();
}

}  // namespace

// The report's preview over the sale screen's gallery: the page in its frame, the keys on their own row.
CORVEL_RENDER_SCREEN("dialog.pdf_preview", "Preview of the session's report (X)", [](RenderContext& ctx) {
    showGallery(ctx);
    showPdfDialog(ctx.nav, sessionReportPdf(), QStringLiteral("POS-00042.pdf"),
                  []() -> QCoro::Task<bool> { co_return true; });
    // The view draws its page in a thread of its own: the picture waits a moment for it.
    const QDeadlineTimer drawn(600);
    while (!drawn.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
});

}  // namespace corvel
