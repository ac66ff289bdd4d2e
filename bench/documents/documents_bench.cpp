// Time to lay out documents as PDF: an 80 mm receipt of 40 lines (a third of them Arabic), a 120-line A4 invoice
// and a sheet run of 200 labels. Fonts are loaded before timing, as the program loads them once per process.

#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include "document_samples.h"
#include "l10n/s.h"
#include "printing/document_service.h"
#include "printing/documents/label_pdf_builder.h"
#include "printing/documents/pdf_document_builder.h"
#include "printing/print_template.h"

using namespace corvel;

namespace {

// Lays out the same sale for each language; only the translations and the language given to the
// builder differ. Data, template and fonts are prepared before the loop.
void receipt(benchmark::State& state, const char* lang) {
    const ReceiptData r = DocumentSamples::sale(40, false);
    const DocumentCompany company = DocumentService::company(DocumentSamples::bootstrap());
    const PrintTemplate tpl = PrintTemplate::defaults(PrintTemplate::thermal);
    const PdfFontData fonts = DocumentService::loadFonts();
    const Translate translate = S(lang).translator();
    for (auto _ : state) {
        // A new builder for each pass, so no document starts from the state left by the previous
        // one. Its construction is part of the time.
        PdfDocumentBuilder builder(true, fonts, translate, lang);
        benchmark::DoNotOptimize(builder.buildNow(r, tpl, company, {}));
    }
}

// Works like receipt, but with three times the lines and the A4 template.
void invoice(benchmark::State& state, const char* lang) {
    const ReceiptData r = DocumentSamples::sale(120, true);
    const DocumentCompany company = DocumentService::company(DocumentSamples::bootstrap());
    const PrintTemplate tpl = PrintTemplate::defaults(PrintTemplate::a4);
    const PdfFontData fonts = DocumentService::loadFonts();
    const Translate translate = S(lang).translator();
    for (auto _ : state) {
        PdfDocumentBuilder builder(true, fonts, translate, lang);
        benchmark::DoNotOptimize(builder.buildNow(r, tpl, company, {}));
    }
}

void labels(benchmark::State& state) {
    const std::vector<LabelItem> items = DocumentSamples::labelItems(200);
    LabelSettings settings;
    settings.paper = LabelSettings::paperSheet;
    const PdfFontData fonts = DocumentService::loadFonts();
    const CurrencyInfo currency = DocumentSamples::bootstrap().currency();
    // Read once, so every pass lays out the labels with the same date and time.
    const QDateTime now = QDateTime::currentDateTime();
    for (auto _ : state) {
        LabelPdfBuilder builder(fonts, currency, "fr", "Atlas Market");
        benchmark::DoNotOptimize(builder.buildNow(items, settings, now));
    }
}

}  // namespace

// The second argument only names the run, as in receipt/fr; the third is the language passed to
// the function.
BENCHMARK_CAPTURE(receipt, fr, "fr")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(receipt, ar, "ar")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(invoice, fr, "fr")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(invoice, ar, "ar")->Unit(benchmark::kMillisecond);
BENCHMARK(labels)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // Has to be set before the application object exists, since Qt picks its platform plugin
    // there. A value already in the environment is kept.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Qt's font classes need a QGuiApplication, so it is created before any benchmark runs.
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
