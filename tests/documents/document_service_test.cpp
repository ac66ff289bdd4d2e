/*
 * Runs the document service against an SQLite store in a temporary directory and a fake printer
 * backend that records its jobs. Tests save templates under config id 3, print through the
 * service, then read back the names and bytes of the recorded jobs. Tasks are run to completion
 * before the next line, so assertions see finished work. Recorded calls pile up, which is why
 * tests that print several times clear them in between.
 */
#include <gtest/gtest.h>

#include <qcoro/qcorofuture.h>
#include <QTemporaryDir>

#include "core/clock.h"
#include "data/store/sqlite_connection.h"
#include "data/store/sqlite_store.h"
#include "document_test_support.h"
#include "pdf_probe.h"
#include "printing/fake_printer_backend.h"
#include "printing/printer_service.h"
#include "support/capture_logger.h"
#include "support/run_task.h"

namespace corvel {
namespace {

using test::PdfProbe;
using test::runTask;

class DocumentServiceTest : public ::testing::Test {
protected:
    DocumentServiceTest()
        : store(runTask(SqliteStore::open(dir.filePath("corvel_pos.db"), &clock))),
          printer(backend, logger, clock),
          service(*store, printer),
          shop(DocumentSamples::bootstrap()) {
        // The one printer the service can find; a test empties this list to make a job wait in the
        // queue.
        backend.printers = {{"Roll", true, true}};
    }

    // Roll documents go to the printer as PDF, so the jobs can be read back.
    void useDriverOnRoll() {
        PrintTemplate roll = PrintTemplate::defaults(PrintTemplate::thermal);
        roll.printMode = PrintTemplate::modeDriver;
        roll.copies = 3;  // slips and reports print once whatever the template says
        runTask(service.saveTemplate(3, roll));
    }

    // Names come in the order the backend was called, so comparing the list checks both the
    // sequence and the number of jobs since the last clear.
    QStringList jobs() const {
        QStringList names;
        for (const auto& call : backend.calls) {
            names << call.jobName;
        }
        return names;
    }

    // Members are built in this order, whatever the initialiser list says: the directory and clock
    // must precede the store that takes them, the backend, logger and clock the printer, and the
    // store and printer the service. Destruction runs backwards, so the directory goes last.
    QTemporaryDir dir;
    ManualClock clock;
    test::CaptureLogger logger;
    test::FakePrinterBackend backend;
    std::unique_ptr<SqliteStore> store;
    PrinterService printer;
    DocumentService service;
    PosBootstrap shop;
};

TEST_F(DocumentServiceTest, TemplatesAreReadUnderTheTypeTheyWereStoredAs) {
    EXPECT_EQ(runTask(service.templateFor(3, "a4")), PrintTemplate::defaults("a4"));
    Json stored = PrintTemplate::defaults("thermal").toJson();
    stored["font_size"] = 11;
    // Goes straight to the store, so a row whose own contents come from the thermal template sits
    // under the a4 key. Reading it must give the key as its type, yet keep the width of 80.
    store->saveTemplate(3, "a4", stored).waitForFinished();
    const PrintTemplate read = runTask(service.templateFor(3, "a4"));
    EXPECT_EQ(read.docType, "a4");
    EXPECT_EQ(read.fontSize, 11);
    EXPECT_EQ(read.paperWidthMm, 80) << "the stored values themselves are kept";
}

// A stored template that cannot be read stops no receipt: the sale prints in the default layout, the row is set
// aside once, and saving the template again makes it sound.
TEST_F(DocumentServiceTest, AnUnreadableTemplatePrintsTheDefaultLayoutAndIsToldOnce) {
    const ReceiptData sale = DocumentSamples::sale(1, false);
    // Returns the bytes of the sole job of this print, or an empty array for any other number of
    // jobs, which then fails the comparison with the default layout.
    const auto print = [&] {
        backend.calls.clear();
        EXPECT_EQ(runTask(service.printDocument(sale, "thermal", shop, "fr", true, S("fr").translator())),
                  PrintOutcome::printed);
        return backend.calls.size() == 1 ? backend.calls.front().bytes : QByteArray();
    };
    const QByteArray defaultLayout = print();  // no row: the default template
    // Without this stop, prints that all produced nothing would compare equal and the test would
    // pass.
    ASSERT_FALSE(defaultLayout.isEmpty());
    // The four rows fail at different depths: a blob, JSON cut off after a colon, and two valid
    // JSON values that are not objects. The blob is given its length of 3 because it starts with a
    // zero byte, which would otherwise end it at once.
    const struct Case {
        const char* name;
        SqlValue stored;
    } cases[] = {
        {"bytes, not text", SqlValue(QByteArray("\x00\xff{", 3))},
        {"text that is not JSON", SqlValue("{\"paper_width_mm\": ")},
        {"a JSON list", SqlValue("[80, 58]")},
        {"a JSON text", SqlValue("\"thermal\"")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // A second connection writes the bad row behind the store's back, in its own scope so
            // that it is gone before the next print. The row saved at the end of the previous
            // round is still there, hence the replace.
            SqliteConnection file(store->path().toStdString(), SqliteConnection::Mode::readWrite);
            file.execute("INSERT OR REPLACE INTO templates (config_id, doc_type, data) VALUES (3, 'thermal', ?)",
                         {c.stored});
        }
        EXPECT_EQ(print(), defaultLayout);
        const std::vector<SetAsideRow> told = store->setAside().takeUntold(3);
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told.front().kind, SetAsideRow::Kind::printTemplate);
        EXPECT_EQ(told.front().key, "thermal");
        EXPECT_EQ(print(), defaultLayout);
        EXPECT_TRUE(store->setAside().takeUntold(3).empty()) << "told once";

        // Also prepares the next round, which expects its own bad row to be told afresh.
        runTask(service.saveTemplate(3, PrintTemplate::defaults(PrintTemplate::thermal)));
        EXPECT_FALSE(store->setAside().holds(SetAsideRow::Kind::printTemplate, 3)) << "sound once saved again";
    }
}

TEST_F(DocumentServiceTest, ProductImagesOnlyOnPages) {
    store->putImages(3, {StoredImage{100, "s", DocumentSamples::productPng(1)}}).waitForFinished();
    const ReceiptData r = DocumentSamples::sale(1, false);
    for (const QString type : {"a4", "thermal"}) {
        PrintTemplate tpl = PrintTemplate::defaults(type);
        tpl.showProductImages = true;
        // With the logo off, any image counted is a product image: one on a4, none on thermal
        // although the setting is on.
        tpl.showLogo = false;
        PdfProbe pdf(runTask(service.render(r, tpl, shop, "fr", true, S("fr").translator())));
        EXPECT_EQ(pdf.imageCount(), type == "a4" ? 1 : 0) << type.toStdString();
    }
}

TEST_F(DocumentServiceTest, CardSlipsPrintCustomerThenMerchantOnceEach) {
    useDriverOnRoll();
    EXPECT_EQ(runTask(service.printCardSlips(DocumentSamples::sale(1, false), shop, "fr", S("fr").translator())),
              PrintOutcome::printed);
    EXPECT_TRUE(backend.calls.isEmpty()) << "no card payment, nothing printed";

    const ReceiptData card = DocumentSamples::cardSale();
    // The roll template asks for three copies, yet exactly two jobs are expected, the customer's
    // first.
    EXPECT_EQ(runTask(service.printCardSlips(card, shop, "fr", S("fr").translator())), PrintOutcome::printed);
    EXPECT_EQ(jobs(), (QStringList{"Order 00042-001-0107 (card customer)", "Order 00042-001-0107 (card merchant)"}));
    EXPECT_TRUE(PdfProbe(backend.calls[0].bytes).text().contains("COPIE CLIENT"));
    EXPECT_TRUE(PdfProbe(backend.calls[1].bytes).text().contains("COPIE COMMERÇANT"));
}

TEST_F(DocumentServiceTest, SlipsCarryTheTerminalLogoOfTheirMethod) {
    PrintTemplate roll = PrintTemplate::defaults(PrintTemplate::thermal);
    roll.printMode = PrintTemplate::modeDriver;
    roll.showLogo = false;
    runTask(service.saveTemplate(3, roll));
    Json raw = DocumentSamples::bootstrapJson();
    // The logo is put into the JSON before the shop is built from it, and only on the second
    // payment method. Any valid PNG will do, since the test counts images and does not compare
    // them.
    raw["payment_methods"][1]["terminal_logo"] = DocumentSamples::productPng(3).toBase64().toStdString();
    const PosBootstrap terminalShop(raw);
    auto slipImages = [&](const CardData& card, const QString& name) {
        ReceiptData r = DocumentSamples::sale(1, false);
        r.payments = {ReceiptPayment{name, r.total, card}};
        backend.calls.clear();
        runTask(service.printCardSlips(r, terminalShop, "fr", S("fr").translator()));
        EXPECT_EQ(backend.calls.size(), 2);
        // Looks at the customer slip alone. A missing job gives an empty default here instead of
        // an index out of range.
        return PdfProbe(backend.calls.value(0).bytes).imageCount();
    };
    // The name matches no method here, so the id alone must find the logo; the next case has no id
    // and relies on the name.
    EXPECT_EQ(slipImages({{"payment_method_id", "2"}}, "Autre nom"), 1) << "by method id";
    EXPECT_EQ(slipImages({}, "Carte bancaire"), 1) << "by name, among methods with a terminal";
    EXPECT_EQ(slipImages({{"payment_method_id", "x"}}, "Espèces"), 0) << "the cash method has no terminal";
}

TEST_F(DocumentServiceTest, DocumentsAndReportsGoThroughTheQueue) {
    useDriverOnRoll();
    PrintTemplate a4 = PrintTemplate::defaults("a4");
    // Two copies show up as two jobs below, while the report stays at one although the roll
    // template asks for three.
    a4.copies = 2;
    runTask(service.saveTemplate(3, a4));
    const ReceiptData sample = DocumentService::sample(shop);
    EXPECT_EQ(runTask(service.printDocument(sample, "a4", shop, "ar", true, S("ar").translator())),
              PrintOutcome::printed);
    EXPECT_EQ(jobs().size(), 2);
    EXPECT_TRUE(jobs().front().startsWith("Order 00001-001-0001 (a4)"));

    backend.calls.clear();
    const Json report = DocumentSamples::localSessionReport(false);
    EXPECT_EQ(runTask(service.printSessionReport(report, shop, "fr", true, S("fr").translator())),
              PrintOutcome::printed);
    EXPECT_EQ(jobs(), QStringList{"Caisse 1/00042 (report)"});
    EXPECT_TRUE(PdfProbe(backend.calls[0].bytes).text().contains("RAPPORT X (session en cours)"));

    backend.printers.clear();  // no printer: the report waits in the queue, no error
    EXPECT_EQ(runTask(service.printSessionReport(report, shop, "fr", true, S("fr").translator())),
              PrintOutcome::queued);
}

TEST_F(DocumentServiceTest, CompanyBlockAndSample) {
    Json raw = DocumentSamples::bootstrapJson();
    // A logo that cannot be decoded must leave the company without one, with the other fields
    // still filled.
    raw["company"]["logo"] = "not base64 at all!";
    const DocumentCompany company = DocumentService::company(PosBootstrap(raw));
    EXPECT_FALSE(company.logo.has_value());
    EXPECT_EQ(company.posName, "Caisse 1");
    EXPECT_EQ(company.receiptHeader, "Bienvenue chez Atlas Market");
    EXPECT_TRUE(DocumentService::company(shop).logo.has_value());

    const ReceiptData sample = DocumentService::sample(shop);
    EXPECT_EQ(sample.orderName, "Caisse 1/0001");
    EXPECT_EQ(sample.cashier, "Salma Benali");
    ASSERT_EQ(sample.lines.size(), 2u);
    EXPECT_EQ(sample.lines[1].name, "قهوة مطحونة 250 غ");
    EXPECT_FALSE(sample.provisional);

    const PdfFontData first = DocumentService::loadFonts();
    // Compares buffer addresses, not contents: equal pointers mean both results share one loaded
    // font. Holding the first result keeps its buffer alive, so a reload could not land on the
    // same address by chance.
    EXPECT_EQ(DocumentService::loadFonts().latinRegular.constData(), first.latinRegular.constData())
        << "loaded once per process";
}

}  // namespace
}  // namespace corvel
