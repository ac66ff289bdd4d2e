// Every code a label printer prints, read back from the dots it would get.

#include <gtest/gtest.h>

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>
#include <algorithm>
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

// Every label size offered x every kind of code x a name of one, two and three lines x the usual and the big
// price, upright and turned, on the label roll. Each page is rasterised at 203 and 300 dpi, anchored at its top
// left corner (poppler) and at its bottom left one (Ghostscript); the printer's dots, blurred by one dot as
// paper and a scanner's optics soften them, must give back the code, and the label keeps its name. A label the
// builder says it cannot print so (the screens tell it before printing) is listed instead.
// Every run reads a quarter of the cases (each size and code with one of the four price and turn cases, one
// name, in turn), and the bottom-anchored raster at 203 dpi only, the resolution the codes are laid out for;
// CORVEL_LABEL_TABLE=full reads every case.
TEST(LabelCodes, EveryCodeScansAfterABlurFromEitherCornerAndTheNameStays) {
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
    const PdfProbe::Anchor anchors[] = {PdfProbe::Anchor::topLeft, PdfProbe::Anchor::bottomLeft};
    struct Job {
        QString where;
        const Code* code;
        QByteArray pdf;
        std::vector<QString> names;  // by page
        std::vector<bool> told;
    };
    const bool full = qEnvironmentVariable("CORVEL_LABEL_TABLE") == QLatin1String("full");
    std::vector<Job> jobs;
    LabelPdfBuilder builder(DocumentService::loadFonts(), DocumentSamples::bootstrap().currency(), "fr",
                            "Atlas Market");
    for (const LabelSettings::Size& size : LabelSettings::sizePresets) {
        for (const Code& code : codes) {
            for (const bool bigPrice : {false, true}) {
                for (const bool rotate : {false, true}) {
                    LabelSettings s;
                    s.width = size.width;
                    s.height = size.height;
                    s.nameLines = 3;
                    s.bigPrice = bigPrice;
                    s.rotate = rotate;
                    s.barcodeType = QString::fromLatin1(code.type);
                    std::vector<LabelItem> items;
                    Job job{QString::number(size.width) + "x" + QString::number(size.height) + " " + code.kind +
                                (bigPrice ? ", big price" : "") + (rotate ? ", turned" : ""),
                            &code,
                            {},
                            {},
                            {}};
                    // A quarter of the cases in every run, each size and code in one of its four, the names in turn.
                    const size_t turn = size_t(bigPrice) * 2 + size_t(rotate);
                    const size_t index =
                        size_t(&size - LabelSettings::sizePresets.data()) * std::size(codes) + size_t(&code - codes);
                    if (!full && turn != index % 4) {
                        continue;
                    }
                    for (size_t n = 0; n < std::size(names); ++n) {
                        if (!full && n != (index / 4 + turn) % std::size(names)) {
                            continue;
                        }
                        const QString& name = names[n];
                        job.names.push_back(name);
                        items.push_back(LabelItem{name, 12.5, QString::fromLatin1(code.data), "REF", "kg", 1});
                        job.told.push_back(builder.shortfall(items.back(), s).any());
                    }
                    job.pdf = builder.buildNow(items, s, QDateTime(QDate(2026, 12, 14), QTime(9, 30)));
                    jobs.push_back(std::move(job));
                }
            }
        }
    }
    struct Outcome {
        int labels = 0;
        int rasters = 0;
        QStringList told;
        QStringList misses;
        QStringList nameless;
    };
    const auto run = [&](const Job& job) {
        Outcome out;
        const PdfProbe pdf(job.pdf);
        std::vector<QImage> images;
        std::vector<std::pair<size_t, QString>> what;  // page, how it was read
        for (int dpi : resolutions) {
            for (PdfProbe::Anchor anchor : anchors) {
                if (!full && anchor == PdfProbe::Anchor::bottomLeft && dpi != int(LabelSettings::rollDotsPerInch)) {
                    continue;
                }
                const std::vector<QImage> pages = pdf.renderAll(dpi, anchor);
                EXPECT_EQ(pages.size(), job.names.size()) << job.where.toStdString();
                for (size_t page = 0; page < pages.size(); ++page) {
                    if (!job.told[page]) {
                        images.push_back(BarcodeReader::blurred(BarcodeReader::dots(pages[page])));
                        what.emplace_back(page, QString::number(dpi) + " dpi from the " +
                                                    (anchor == PdfProbe::Anchor::topLeft ? "top" : "bottom"));
                    }
                }
            }
        }
        const std::vector<QStringList> decoded = BarcodeReader::read(images, BarcodeReader::blurScale);
        out.rasters = int(decoded.size());
        for (size_t i = 0; i < decoded.size(); ++i) {
            if (!readAs(decoded[i], job.code->readings)) {
                out.misses << job.where + ", " + job.names[what[i].first] + ", " + what[i].second + ": " +
                                  decoded[i].join(' ');
            }
        }
        for (size_t page = 0; page < job.names.size(); ++page) {
            ++out.labels;
            const QString first = job.names[page].section(' ', 0, 0).toUpper();
            const QString label = job.where + ", " + job.names[page].left(20);
            const auto& words = pdf.words(int(page) + 1);
            const bool named = std::any_of(words.begin(), words.end(),
                                           [&](const PdfProbe::Word& w) { return w.text.startsWith(first); });
            if (job.told[page]) {
                out.told << label;
            } else if (!named) {
                out.nameless << label;
            }
        }
        return out;
    };
    QThreadPool pool;
    pool.setMaxThreadCount(3);
    const std::vector<Outcome> outcomes = QtConcurrent::blockingMapped<std::vector<Outcome>>(&pool, jobs, run);
    Outcome all;
    for (const Outcome& o : outcomes) {
        all.labels += o.labels;
        all.rasters += o.rasters;
        all.told += o.told;
        all.misses += o.misses;
        all.nameless += o.nameless;
    }
    for (const QString& told : all.told) {
        std::cout << "told as not printable: " << told.toStdString() << "\n";
    }
    std::cout << all.labels << " labels, " << all.told.size() << " told as not printable, " << all.nameless.size()
              << " without name; " << all.rasters << " rasters read, " << all.misses.size()
              << " codes not decoded after a blur\n";
    EXPECT_TRUE(all.misses.isEmpty()) << all.misses.join('\n').toStdString();
    EXPECT_TRUE(all.nameless.isEmpty()) << all.nameless.join('\n').toStdString();
    // What cannot print on these sizes, and only that: the alphanumeric Code 128 on the two narrowest labels,
    // whose bars at two dots a module are wider than the label, and the QR code under a big price on labels
    // 25 mm high, where the name's first line leaves it less than two dots a module.
    for (const QString& told : all.told) {
        EXPECT_TRUE((told.contains("alphanumeric") && (told.startsWith("38x") || told.startsWith("40x"))) ||
                    (told.contains("QR, big price") && told.contains("x25 ")))
            << told.toStdString();
    }
    EXPECT_FALSE(all.told.isEmpty());
}

}  // namespace
}  // namespace corvel
