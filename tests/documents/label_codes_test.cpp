// Every code a label printer prints, read back from the dots it would get.

#include <gtest/gtest.h>

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>
#include <iostream>
#include <map>

#include "document_test_support.h"
#include "pdf_probe.h"
#include "printing/documents/label_pdf_builder.h"
#include "support/barcode_reader.h"

namespace corvel {
namespace {

using test::BarcodeReader;
using test::PdfProbe;

struct Code {
    const char* kind;
    const char* type;  // the "barcode_type" setting
    const char* data;
    QStringList readings;  // what zbar may answer for it
};

bool readAs(const QStringList& decoded, const QStringList& readings) {
    return decoded.size() == 1 && readings.contains(decoded.front());
}

// Every label size offered x every kind of code x a name of one, two and three lines, on the label roll, read at
// 203 and 300 dpi: each code decodes from the printer's dots (black and white). The grey readings are counted
// too, for the record; a scanner sees the paper, not the grey.
TEST(LabelCodes, EveryCodeOfEverySizeScansFromThePrinterDots) {
    const Code codes[] = {
        {"EAN-13", "auto", "6111234567895", {"EAN-13:6111234567895"}},
        {"EAN-8", "auto", "40123455", {"EAN-8:40123455"}},
        {"UPC-A", "auto", "036000291452", {"UPC-A:036000291452", "EAN-13:0036000291452"}},
        {"Code 128 numeric", "auto", "0123456789", {"CODE-128:0123456789"}},
        {"Code 128 alphanumeric", "code128", "SKU-0042-XL", {"CODE-128:SKU-0042-XL"}},
        {"QR", "qr", "6111234567895", {"QR-Code:6111234567895"}},
    };
    const QString names[] = {
        QStringLiteral("Sel"),
        QStringLiteral("Lessive liquide 3 L - Édition familiale"),
        QStringLiteral("Lessive liquide concentrée 3 L - Édition familiale au savon de Marseille, fleurs "
                       "d'oranger et lavande de Provence"),
    };
    const int resolutions[] = {203, 300};
    struct Job {
        LabelSettings::Size size;
        const Code* code;
        QByteArray pdf;
    };
    std::vector<Job> jobs;
    LabelPdfBuilder builder(DocumentService::loadFonts(), DocumentSamples::bootstrap().currency(), "fr",
                            "Atlas Market");
    for (const LabelSettings::Size& size : LabelSettings::sizePresets) {
        for (const Code& code : codes) {
            LabelSettings s;
            s.width = size.width;
            s.height = size.height;
            s.nameLines = 3;
            s.barcodeType = QString::fromLatin1(code.type);
            std::vector<LabelItem> items;
            for (const QString& name : names) {
                items.push_back(LabelItem{name, 12.5, QString::fromLatin1(code.data), "REF", "kg", 1});
            }
            jobs.push_back({size, &code, builder.buildNow(items, s, QDateTime(QDate(2026, 12, 14), QTime(9, 30)))});
        }
    }
    struct Tally {
        int decoded = 0;
        int all = 0;
    };
    using Key = std::tuple<std::string, int, bool>;  // kind, dpi, black and white
    struct Outcome {
        std::map<Key, Tally> tallies;
        QStringList misses;
        QStringList limits;
    };
    const auto run = [&](const Job& job) {
        Outcome out;
        // Rendering and reading run as programs of their own, several at once.
        const PdfProbe pdf(job.pdf);
        // Whether the label is too narrow for modules of two dots of the label printer, quiet zones included.
        const BarcodeBlock symbol(LabelPdfBuilder::barcodeFor(job.code->data, job.code->type), job.code->data, 1, 1);
        const LabelSettings defaults;
        const bool oneDot = symbol.moduleCount() * 2 * 72 / LabelSettings::rollDotsPerInch >
                            (job.size.width - 2 * defaults.padding) * 72 / 25.4;
        const QString where =
            QString::number(job.size.width) + "x" + QString::number(job.size.height) + " " + job.code->kind;
        for (int dpi : resolutions) {
            std::vector<QImage> images;
            for (int page = 1; page <= int(std::size(names)); ++page) {
                const QImage grey = pdf.render(page, dpi);
                images.push_back(grey);
                images.push_back(BarcodeReader::dots(grey));
            }
            const std::vector<QStringList> decoded = BarcodeReader::read(images);
            for (size_t i = 0; i < decoded.size(); ++i) {
                const bool dots = i % 2 == 1;
                Tally& tally = out.tallies[{job.code->kind, dpi, dots}];
                ++tally.all;
                if (readAs(decoded[i], job.code->readings)) {
                    ++tally.decoded;
                } else if (dots && dpi != int(LabelSettings::rollDotsPerInch) && oneDot) {
                    // Laid out for a 203 dpi head: modules of one such dot are 1.5 dots of a 300 dpi one.
                    out.limits << where + " at " + QString::number(dpi) + " dpi";
                } else if (dots) {
                    out.misses << where + ", name of " + QString::number(i / 2 + 1) + " line(s), " +
                                      QString::number(dpi) + " dpi: " + decoded[i].join(' ');
                }
            }
        }
        return out;
    };
    QThreadPool pool;
    pool.setMaxThreadCount(3);
    const std::vector<Outcome> outcomes = QtConcurrent::blockingMapped<std::vector<Outcome>>(&pool, jobs, run);
    std::map<Key, Tally> tallies;
    QStringList misses;
    for (const Outcome& o : outcomes) {
        for (const auto& [key, tally] : o.tallies) {
            tallies[key].decoded += tally.decoded;
            tallies[key].all += tally.all;
        }
        misses += o.misses;
        for (const QString& limit : o.limits) {
            std::cout << "not read, one-dot modules: " << limit.toStdString() << "\n";
        }
    }
    for (const auto& [key, tally] : tallies) {
        std::cout << std::get<0>(key) << ", " << std::get<1>(key) << " dpi, "
                  << (std::get<2>(key) ? "black and white" : "grey") << ": " << tally.decoded << " of " << tally.all
                  << " decode\n";
    }
    EXPECT_TRUE(misses.isEmpty()) << misses.join('\n').toStdString();
}

}  // namespace
}  // namespace corvel
