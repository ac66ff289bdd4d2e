/*
 * Checks the printing pages and the label calculations behind them: the template editor with its
 * preview, the printer choices in the settings tab, label counts and page formats, and a print
 * through a private CUPS server. Preview and print results are judged by loading the PDF and
 * measuring its pages, so the tests see what was rendered and not just the settings that went in.
 * The reset and printer choice tests work on hand-built values without an application; the others
 * start a test application or a till first.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QLineEdit>
#include <QPdfDocument>
#include <QPlainTextEdit>
#include <QSlider>

#include "core/text_limits.h"
#include "platform/printing/cups_printer_backend.h"
#include "printing/document_service.h"
#include "printing/printer_service.h"
#include "private_cups.h"
#include "settings/settings_fixture.h"
#include "state/pos_controller.h"
#include "support/app/sale_till.h"
#include "support/app/test_app.h"
#include "support/run_task.h"
#include "ui/screens/settings/label_job.h"
#include "ui/screens/settings/label_printing.h"
#include "ui/screens/settings/printing_tab_model.h"
#include "ui/screens/settings/template_editor_model.h"
#include "ui/screens/settings/template_editor_screen.h"
#include "ui/screens/settings/toggle_switch.h"

namespace corvel {

namespace {

using test::runTask;
using test::waitUntil;

// Returns the page sizes in points, or an empty list when the PDF does not load. The PDF is taken
// by value because QBuffer needs a modifiable array, and the buffer is declared before the
// document so that it outlives its reader.
QList<QSizeF> pageSizes(QByteArray pdf) {
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    QList<QSizeF> sizes;
    for (int i = 0; i < document.pageCount(); ++i) {
        sizes.append(document.pagePointSize(i));
    }
    return sizes;
}

// Draws a 120 by 60 picture in memory and returns it as base64 PNG text, so the logo test needs no
// image file.
std::string logoBase64() {
    QImage logo(120, 60, QImage::Format_RGB32);
    logo.fill(Qt::darkGreen);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    logo.save(&buffer, "PNG");
    return png.toBase64().toStdString();
}

// Points per millimetre: 72 points and 25.4 mm to the inch. An 80 mm receipt is therefore about
// 226.8 points wide, and a 58 mm one about 164.4.
constexpr double kMm = 72.0 / 25.4;

TEST(TemplateEditor, WidthFontSizeAndLogoChangeThePreviewAndSaveStoresThem) {
    test::TestApp app;
    Json boot = test::settingsBoot();
    // The logo has to be in the boot data before the application starts, otherwise hiding it later
    // would not shorten the receipt.
    boot["company"]["logo"] = logoBase64();
    test::startSelling(app, boot);
    TemplateEditorScreen editor(app.context(), QStringLiteral("thermal"));
    editor.resize(1200, 900);
    editor.show();
    ASSERT_TRUE(waitUntil([&] { return !editor.previewBytes().isEmpty(); }));
    const QByteArray first = editor.previewBytes();
    // The receipt is a single page that grows with its content, which is why the checks below can
    // compare page heights.
    ASSERT_EQ(pageSizes(first).size(), 1);
    EXPECT_NEAR(pageSizes(first)[0].width(), 80 * kMm, 0.5);

    // Waits until the preview differs from the given bytes. Pass the latest preview: with an older
    // one the wait would end at once, before the new rendering is there.
    const auto nextPreview = [&editor](const QByteArray& before) {
        return waitUntil([&] { return editor.previewBytes() != before; });
    };
    // Paper width: the slider gives whole millimetres; the preview follows once the user pauses.
    auto* width = editor.findChild<QSlider*>(QStringLiteral("slider_print.paper_width"));
    ASSERT_NE(width, nullptr);
    // The slider works in steps, here 72 of them over 40 to 112 mm, so one step is 1 mm and 58 mm
    // is step 18.
    width->setValue(TemplateEditorModel::Slider{40, 112, 72}.stepOf(58));
    EXPECT_EQ(editor.editedTemplate()->paperWidthMm, 58);
    EXPECT_EQ(editor.editedTemplate()->printerDots, 384) << "a 58 mm head has 384 dots";
    ASSERT_TRUE(nextPreview(first));
    const QByteArray narrow = editor.previewBytes();
    EXPECT_NEAR(pageSizes(narrow)[0].width(), 58 * kMm, 0.5);

    // Larger text makes a longer receipt.
    auto* font = editor.findChild<QSlider*>(QStringLiteral("slider_print.font_size"));
    // Eleven units over 22 steps make half a unit a step, so size 12 is step 14.
    font->setValue(TemplateEditorModel::Slider{5, 16, 22}.stepOf(12));
    EXPECT_EQ(editor.editedTemplate()->fontSize, 12);
    ASSERT_TRUE(nextPreview(narrow));
    const QByteArray bigger = editor.previewBytes();
    EXPECT_GT(pageSizes(bigger)[0].height(), pageSizes(narrow)[0].height());

    // Without the logo the receipt is shorter, and the logo lines go away.
    auto* logoWidth = editor.findChild<QSlider*>(QStringLiteral("slider_print.logo_width"));
    EXPECT_TRUE(logoWidth->isVisibleTo(&editor));
    editor.findChild<ToggleSwitch*>(QStringLiteral("switch_print.show_logo"))->click();
    EXPECT_FALSE(logoWidth->isVisibleTo(&editor));
    ASSERT_TRUE(nextPreview(bigger));
    EXPECT_LT(pageSizes(editor.previewBytes())[0].height(), pageSizes(bigger)[0].height());

    // Nothing is stored before Save.
    DocumentService docs(app.services().store(), app.services().printerService());
    EXPECT_EQ(runTask(docs.templateFor(1, QStringLiteral("thermal"))).paperWidthMm, 80);
    runTask(editor.save());
    const PrintTemplate stored = runTask(docs.templateFor(1, QStringLiteral("thermal")));
    EXPECT_EQ(stored.paperWidthMm, 58);
    EXPECT_EQ(stored.printerDots, 384);
    EXPECT_EQ(stored.fontSize, 12);
    EXPECT_FALSE(stored.showLogo);
    app.settle();
}

// A header pasted whole (62,600 characters made a receipt of 13.9 m) is cut at input, in the field and in the
// template that is saved; the title line too.
TEST(TemplateEditor, TextsAreCappedAtInput) {
    test::TestApp app;
    test::startSelling(app, test::settingsBoot());
    TemplateEditorScreen editor(app.context(), QStringLiteral("thermal"));
    editor.resize(1200, 900);
    editor.show();
    // The template arrives asynchronously, and editedTemplate is empty until then; dereferencing
    // it earlier would be undefined.
    ASSERT_TRUE(waitUntil([&] { return editor.editedTemplate().has_value(); }));
    auto* header = editor.findChild<QPlainTextEdit*>(QStringLiteral("text_print.header"));
    ASSERT_NE(header, nullptr);
    header->setPlainText(QString(62600, QLatin1Char('x')));
    EXPECT_EQ(header->toPlainText().size(), TextLimits::kTemplateText);
    EXPECT_EQ(editor.editedTemplate()->headerText.size(), TextLimits::kTemplateText);
    // Shorter text passes through unchanged after a cut, and the template follows the field each
    // time.
    header->setPlainText(QStringLiteral("Bienvenue"));
    EXPECT_EQ(editor.editedTemplate()->headerText, QStringLiteral("Bienvenue"));
    auto* title = editor.findChild<QLineEdit*>(QStringLiteral("text_print.title"));
    ASSERT_NE(title, nullptr);
    // QLineEdit enforces its own maximum length, so checking the property is enough.
    // QPlainTextEdit has none, hence the oversized text above.
    EXPECT_EQ(title->maxLength(), TextLimits::kTemplateLine);
}

// The expected template is built from the defaults plus the two kept fields and compared as a
// whole, so a reset that also kept the paper width, the header or autoPrint would fail.
TEST(TemplateEditor, ResetKeepsThePrinterAndCopiesOnly) {
    PrintTemplate tpl = PrintTemplate::defaults(QStringLiteral("thermal"));
    tpl.printerName = QStringLiteral("EPSON");
    tpl.copies = 3;
    tpl.autoPrint = false;
    tpl.paperWidthMm = 58;
    tpl.headerText = QStringLiteral("Promo");
    PrintTemplate expected = PrintTemplate::defaults(QStringLiteral("thermal"));
    expected.printerName = QStringLiteral("EPSON");
    expected.copies = 3;
    EXPECT_EQ(TemplateEditorModel::reset(tpl), expected);
    EXPECT_EQ(TemplateEditorModel::sliderTitle(QStringLiteral("Top margin"), 35, QStringLiteral("mm")),
              QStringLiteral("Top margin : 35.0 mm"));
    // A stored value out of range puts the slider at its end.
    EXPECT_EQ((TemplateEditorModel::Slider{0, 30, 40}.stepOf(35)), 40);
    // Thirty units over 40 steps give 0.75 for step 1.
    EXPECT_DOUBLE_EQ((TemplateEditorModel::Slider{0, 30, 40}.valueAt(1)), 0.75);
}

TEST(PrintingTab, APrinterThatIsGoneStaysShownAsNotConnected) {
    const S fr(QStringLiteral("fr"));
    const QList<PrinterInfo> printers{{QStringLiteral("EPSON"), true, true}, {QStringLiteral("Brother"), false, false}};
    const auto labels = [](const std::vector<SettingChoice>& choices) {
        QStringList out;
        for (const auto& c : choices) {
            out << c.label;
        }
        return out;
    };
    const QString offline = QStringLiteral(" (") + fr.t(QStringLiteral("print.offline")) + QLatin1Char(')');
    const QString fallback = fr.t(QStringLiteral("print.default_printer"));
    EXPECT_EQ(labels(PrintingTabModel::printerChoices(printers, QStringLiteral("EPSON"), fr)),
              (QStringList{fallback, "EPSON", "Brother" + offline}));
    // A stored printer missing from the list is appended at the end with the offline suffix, the
    // same one a listed but disconnected printer gets. The selection can thus still point at it,
    // here at index 3 after the default, EPSON and Brother.
    const auto gone = PrintingTabModel::printerChoices(printers, QStringLiteral("Zebra"), fr);
    EXPECT_EQ(labels(gone), (QStringList{fallback, "EPSON", "Brother" + offline, "Zebra" + offline}));
    EXPECT_EQ(SettingChoices::indexOf(gone, QStringLiteral("Zebra")), 3);
    EXPECT_EQ(labels(PrintingTabModel::printerChoices({}, QString(), fr)), QStringList{fallback});
    // Before the printers are first read, a stored one is not yet known to be gone.
    EXPECT_EQ(labels(PrintingTabModel::printerChoices({}, QStringLiteral("Zebra"), fr, false)),
              (QStringList{fallback, "Zebra"}));
    // The text is wrapped in the Unicode isolate characters U+2068 and U+2069, which keep number
    // and unit in order inside right-to-left text.
    EXPECT_EQ(PrintingTabModel::widthHint(72), QStringLiteral("\u206872.0 mm\u2069"));
    EXPECT_EQ(PrintingTabModel::widthHint(72.5), QStringLiteral("\u206872.5 mm\u2069"));
}

TEST(LabelJob, ItemsCountsAndPageFormats) {
    test::SaleTill till;
    till.start();
    PosController& pos = till.pos();
    const Product cafe = till.productById(1);
    const Product the = till.productById(2);
    const Product pommes = till.productById(3);
    pos.addProduct(cafe, 1.5);
    pos.addProduct(the, 0.2);
    pos.addProduct(pommes, 2.5);
    pos.addProduct(cafe, 1);
    pos.addProduct(pommes, 1);
    LabelSettings settings;
    const std::vector<LabelItem> items = LabelJob::items(till.cart(), settings, pos.calculator());
    // Five additions of three products give three items, in the order the products were first
    // added.
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].name, QStringLiteral("Café"));
    // 1.5 + 1 pieces: 3 labels; 0.2 pieces: 1; a weighed product on two lines: one label a line.
    EXPECT_EQ(items[0].count, 3);
    EXPECT_EQ(items[1].count, 1);
    EXPECT_EQ(items[2].count, 2);
    // The ids follow the cart lines, not the merged items, so a product spread over two lines
    // contributes both.
    EXPECT_EQ(LabelJob::lineUuids(till.cart(), settings).size(), till.cart().lines.size());
    settings.quantityMode = LabelSettings::quantityCustom;
    settings.customQty = 5;
    // The custom quantity applies to each item, the weighed one included: 3 items of 5 labels make
    // 15.
    EXPECT_EQ(LabelJob::total(LabelJob::items(till.cart(), settings, pos.calculator())), 15);

    LabelSettings roll;
    // The default roll label is 38 by 25 mm: 38 * 72 / 25.4 is 107.72 points and 25 * 72 / 25.4 is
    // 70.87. Rotation swaps the sides, so the width becomes 70.87.
    EXPECT_NEAR(LabelJob::pageFormat(roll).widthPoints, 107.71653543307087, 1e-9);
    EXPECT_NEAR(LabelJob::pageFormat(roll).heightPoints, 70.86614173228347, 1e-9);
    roll.rotate = true;
    EXPECT_NEAR(LabelJob::pageFormat(roll).widthPoints, 70.86614173228347, 1e-9);
    LabelSettings sheet;
    sheet.paper = LabelSettings::paperSheet;
    // A sheet is A4, 210 by 297 mm, whatever the label size.
    EXPECT_NEAR(LabelJob::pageFormat(sheet).widthPoints, 595.2755905511812, 1e-9);
    EXPECT_NEAR(LabelJob::pageFormat(sheet).heightPoints, 841.8897637795277, 1e-9);

    // The stepper: bounds with a tolerance, three-decimal steps, the value text.
    EXPECT_FALSE(LabelJob::canStep(1, 1, 1, 999, -1));
    // A step that would pass the bound is refused, not shortened: 209.5 + 1 is above 210, while
    // 209 + 1 lands on it and is allowed.
    EXPECT_FALSE(LabelJob::canStep(209.5, 1, 15, 210, 1));
    EXPECT_TRUE(LabelJob::canStep(209, 1, 15, 210, 1));
    EXPECT_DOUBLE_EQ(LabelJob::stepped(0.32 * 100, 5, 1), 37);
    EXPECT_EQ(LabelJob::stepperText(2.0, 1, QStringLiteral(" mm")), QStringLiteral("2.0 mm"));
    // The second argument is the least number of decimals, not a rounding: with 0, 38 has none but
    // 38.5 keeps its half.
    EXPECT_EQ(LabelJob::stepperText(38, 0, QStringLiteral(" mm")), QStringLiteral("38 mm"));
    EXPECT_EQ(LabelJob::stepperText(38.5, 0, QStringLiteral(" mm")), QStringLiteral("38.5 mm"));
    EXPECT_EQ(LabelJob::presetLabel({100, 150}), QStringLiteral("100×150"));
    till.settle();
}

// Label counts from quantities at and past the integer limits: they never wrap, and the 1000-label limit holds
// whatever the quantities, refused with the limit's message and the real count.
TEST(LabelJob, CountsNeverWrapAndTheLimitHolds) {
    test::SaleTill till;
    till.start();
    const Product cafe = till.productById(1);
    const Product the = till.productById(2);
    const Product pommes = till.productById(3);  // weighed: one label a line
    struct Case {
        std::vector<std::pair<Product, double>> lines;
        qint64 total;
        const char* refusal;  // the text shown instead of printing, or none
    };
    // Pieces are rounded up per product and a weighed line counts as one label, so 998.5 pieces
    // plus a weighed line make 999 + 1 = 1000, which is still allowed, and 999.5 makes 1001, which
    // is not. The total 4294967796 is 2^32 + 500: cut to 32 bits it would read 500 and slip under
    // the limit. A huge quantity such as 1e300 is capped at 1e15 per item, since converting it
    // straight to an integer would be undefined. A negative quantity counts as no labels.
    const Case cases[] = {
        {{{cafe, 2e9}, {the, 2e9}}, 4'000'000'000, "Trop d'étiquettes (4000000000). Maximum 1000 par impression."},
        {{{cafe, 2e9}, {the, 2e9}, {pommes, 294967796}},
         4'000'000'001,
         "Trop d'étiquettes (4000000001). Maximum 1000 par impression."},
        {{{cafe, 2e9}, {cafe, 2e9}, {the, 294967796}},
         4'294'967'796,
         "Trop d'étiquettes (4294967796). Maximum 1000 par impression."},
        {{{cafe, 3e9}}, 3'000'000'000, "Trop d'étiquettes (3000000000). Maximum 1000 par impression."},
        {{{cafe, 1e300}, {the, 1e300}},
         2'000'000'000'000'000,
         "Trop d'étiquettes (2000000000000000). Maximum 1000 par impression."},
        {{{cafe, -5}}, 0, "Aucune étiquette à imprimer."},
        {{{cafe, 0.2}}, 1, nullptr},
        {{{cafe, 999.5}, {pommes, 2e9}}, 1001, "Trop d'étiquettes (1001). Maximum 1000 par impression."},
        {{{cafe, 998.5}, {pommes, 2e9}}, 1000, nullptr},
    };
    const S fr("fr");
    for (const Case& c : cases) {
        Cart cart;
        std::string where;
        for (const auto& [product, qty] : c.lines) {
            cart.add(product, false, qty);
            where += std::to_string(qty) + " ";
        }
        // The loop reads only the counts, so no price calculator is passed.
        const std::vector<LabelItem> items = LabelJob::items(cart, LabelSettings{}, nullptr);
        const qint64 total = LabelJob::total(items);
        EXPECT_EQ(total, c.total) << where;
        const auto refusal = LabelJob::refusal(total);
        if (c.refusal) {
            // Must be fatal, because the next check dereferences refusal. It ends the whole test,
            // so later cases do not run after such a failure.
            ASSERT_TRUE(refusal) << where;
            EXPECT_EQ(fr.t(refusal->key, {{QStringLiteral("count"), refusal->count}}), QString::fromUtf8(c.refusal))
                << where;
        } else {
            EXPECT_FALSE(refusal) << where;
        }
    }
    till.settle();
}

TEST(LabelPrintingCups, ThreeCartLinesPrintToAPdfQueue) {
    // Declared first and so destroyed last: the server outlives the backend that talks to it.
    test::PrivateCups cups;
    ASSERT_TRUE(cups.started()) << cups.error().toStdString();
    test::SaleTill till;
    till.start();
    PosController& pos = till.pos();
    pos.addProduct(till.productById(1), 2);
    pos.addProduct(till.productById(2), 1);
    pos.addProduct(till.productById(5), 1);
    ASSERT_EQ(till.cart().lines.size(), 3u);

    LabelSettings settings;
    settings.printer = QString::fromLatin1(test::PrivateCups::pdfQueue);
    const std::vector<LabelItem> items = LabelJob::items(till.cart(), settings, pos.calculator());
    // Quantities 2, 1 and 1 make four labels, and the output is expected to hold one page for
    // each.
    ASSERT_EQ(LabelJob::total(items), 4);
    // VAT 20 % added on top of 2.50: the label shows the price taxes included.
    EXPECT_DOUBLE_EQ(items[0].price, 3.0);
    const QByteArray pdf = runTask(LabelPrinting::render(till.app.context(), items, settings, QStringLiteral("fr")));

    CupsPrinterBackend backend(cups.server());
    PrinterService printers(backend, till.app.logger, till.app.clock);
    EXPECT_EQ(runTask(LabelPrinting::send(printers, pdf, settings)), PrintOutcome::printed);
    // Measures what the queue wrote, not the PDF handed to it, so pages scaled, dropped or resized
    // on the way would be noticed.
    const QByteArray out = cups.waitForOutput(QString::fromLatin1(test::PrivateCups::pdfQueue));
    ASSERT_FALSE(out.isEmpty());
    const QList<QSizeF> pages = pageSizes(out);
    ASSERT_EQ(pages.size(), 4);
    for (const QSizeF& page : pages) {
        // The size is the default label of 38 by 25 mm; the tolerance of 0.5 points is about 0.18
        // mm.
        EXPECT_NEAR(page.width(), 38 * kMm, 0.5);
        EXPECT_NEAR(page.height(), 25 * kMm, 0.5);
    }
    till.settle();
}

}  // namespace

}  // namespace corvel
