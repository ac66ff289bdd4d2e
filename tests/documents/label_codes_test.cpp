// Every code a label printer prints, read back from the dots it would get.

#include <gtest/gtest.h>

#include <QRectF>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>
#include <algorithm>
#include <iostream>
#include <map>

#include "document_test_support.h"
#include "pdf_probe.h"
#include "printing/documents/label_fit_check.h"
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

const QDateTime kNow(QDate(2026, 12, 14), QTime(9, 30));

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
                    }
                    const LabelPdfBuilder::Plan plan = builder.plan(items, s, kNow);
                    for (const LabelPdfBuilder::Shortfall& shortfall : plan.shortfalls) {
                        job.told.push_back(shortfall.any());
                    }
                    job.pdf = builder.write(plan);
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
    // whose bars at two dots a module are wider than the label, and the QR code on labels 25 and 30 mm high,
    // where the name's first line and the price leave it less than three dots a module.
    for (const QString& told : all.told) {
        EXPECT_TRUE((told.contains("alphanumeric") && (told.startsWith("38x") || told.startsWith("40x"))) ||
                    (told.contains("QR") && (told.contains("x25 ") || told.contains("x30 "))))
            << told.toStdString();
    }
    EXPECT_FALSE(all.told.isEmpty());
}

}  // namespace
}  // namespace corvel

namespace corvel {
namespace {

// Where each label of a job lands: its page (from 1) and its box on that page, in points.
struct Spot {
    int page;
    QRectF box;
};

std::vector<Spot> spots(const LabelSettings& s, size_t count) {
    constexpr double mm = 72 / 25.4;
    std::vector<Spot> out;
    if (s.paper != LabelSettings::paperSheet) {
        for (size_t i = 0; i < count; ++i) {
            out.push_back({int(i) + 1, QRectF(0, 0, s.width * mm, s.height * mm)});
        }
        return out;
    }
    const auto grid = s.grid();
    const size_t perPage = size_t(grid.columns) * size_t(grid.rows);
    for (size_t i = 0; i < count; ++i) {
        const size_t at = i % perPage;
        const double x = (s.sheetMargin + double(at % size_t(grid.columns)) * (s.width + s.gap)) * mm;
        const double y = (s.sheetMargin + double(at / size_t(grid.columns)) * (s.height + s.gap)) * mm;
        out.push_back({int(i / perPage) + 1, QRectF(x, y, s.width * mm, s.height * mm)});
    }
    return out;
}

// What one printed label holds, read from the PDF's text: the digits under its code (printed with the code and
// only with it) and a word of its name.
struct Held {
    bool code = false;
    bool name = false;
};

std::vector<Held> held(const PdfProbe& pdf, const LabelSettings& s, const std::vector<LabelItem>& items,
                       const QString& currency) {
    std::vector<Held> out;
    const std::vector<Spot> where = spots(s, items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        QString joined;
        bool named = false;
        for (const PdfProbe::Word& w : pdf.words(where[i].page)) {
            if (!where[i].box.contains(QPointF((w.xMin + w.xMax) / 2, (w.yMin + w.yMax) / 2))) {
                continue;
            }
            joined += w.text;
            const bool letters = std::any_of(w.text.begin(), w.text.end(), [](QChar c) { return c.isLetter(); });
            named = named || (letters && w.text != currency && !items[i].barcode.contains(w.text));
        }
        out.push_back({joined.contains(items[i].barcode), named});
    }
    return out;
}

// What a scanner reads from each label of a job as the printer prints it: the page rasterised at the paper's
// resolution, each label's box cut out, its dots blurred by one dot.
std::vector<QStringList> readLabels(const PdfProbe& pdf, const LabelSettings& s, size_t count) {
    const int dpi = int(LabelPdfBuilder::dotsPerInch(s));
    const std::vector<QImage> pages = pdf.renderAll(dpi, PdfProbe::Anchor::topLeft);
    const double scale = dpi / 72.0;
    std::vector<QStringList> read;
    for (const Spot& spot : spots(s, count)) {
        const QRect cell = QRectF(spot.box.topLeft() * scale, spot.box.size() * scale).toAlignedRect();
        const QImage page = size_t(spot.page) <= pages.size() ? pages[size_t(spot.page) - 1] : QImage();
        // One reader a label: zbar reading a batch of near-identical images misses some it reads alone.
        read.push_back(BarcodeReader::read({BarcodeReader::blurred(BarcodeReader::dots(page.copy(cell)))},
                                           BarcodeReader::blurScale)
                           .front());
    }
    return read;
}

// The share of the table this run rasterises: CORVEL_LABEL_SHARE when set, otherwise the day of the year, so
// that successive runs go through every share.
int shareOfThisRun(int shares) {
    bool ok = false;
    const int chosen = qEnvironmentVariableIntValue("CORVEL_LABEL_SHARE", &ok);
    return (ok ? chosen : QDate::currentDate().dayOfYear()) % shares;
}

// A QR code's modules get three printer dots, on the label roll's 203 dpi as on the sheets' 300: modules of two
// read only from perfect dots, not once ink spreads by one. Each of these labels reads after that blur, or is
// told before printing.
TEST(LabelCodes, QrCodesReadAfterABlurOrAreTold) {
    struct Case {
        double width;
        double height;
        const QString& paper;
        bool bigPrice;
        bool prints;  // the label leaves room enough for it
    };
    const Case cases[] = {
        {38, 25, LabelSettings::paperRoll, false, false}, {40, 30, LabelSettings::paperRoll, false, true},
        {50, 30, LabelSettings::paperRoll, true, false},  {38, 25, LabelSettings::paperSheet, false, true},
        {58, 40, LabelSettings::paperSheet, true, true},  {100, 50, LabelSettings::paperSheet, true, true},
    };
    const LabelItem item{"Sel", 168.59, "6111234567895", "REF", "kg", 1};
    LabelPdfBuilder builder(DocumentService::loadFonts(), DocumentSamples::bootstrap().currency(), "fr",
                            "Atlas Market");
    for (const Case& c : cases) {
        LabelSettings s;
        s.width = c.width;
        s.height = c.height;
        s.paper = c.paper;
        s.bigPrice = c.bigPrice;
        s.barcodeType = "qr";
        const std::string where = std::to_string(int(c.width)) + "x" + std::to_string(int(c.height)) + " " +
                                  c.paper.toStdString() + (c.bigPrice ? ", big price" : "");
        const LabelPdfBuilder::Plan plan = builder.plan({item}, s, kNow);
        EXPECT_EQ(plan.shortfalls[0].code, !c.prints) << where;
        const std::vector<QStringList> read = readLabels(PdfProbe(builder.write(plan)), s, 1);
        EXPECT_EQ(read[0], c.prints ? QStringList{"QR-Code:6111234567895"} : QStringList{}) << where;
    }
}

// What the label dialog and the labels tab tell before printing, over every offered size, on rolls and sheets,
// with names in French, in Arabic and mixing both, the usual and the big price, and every kind of code: a label
// is told exactly when its print leaves out its code or its name, and every size or setting offered instead
// prints every code and name of the job. Read from the PDFs' text; a share of the labels, another each run
// (every one with CORVEL_LABEL_TABLE=full), is also rasterised at the paper's resolution and each code it
// holds must decode after a one-dot blur.
TEST(LabelCodes, WhatTheCheckTellsIsWhatPrints) {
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
        QStringLiteral("عسل بلدي 4"),
        QStringLiteral("زيت الزيتون ممتاز عائلي بلدي كلاسيكي بالنعناع 250 مل"),
        QStringLiteral("Thé vert شاي أخضر بالنعناع 250 g"),
    };
    const CurrencyInfo currency = DocumentSamples::bootstrap().currency();
    const auto builder = [&] { return LabelPdfBuilder(DocumentService::loadFonts(), currency, "fr", "Atlas Market"); };
    struct Job {
        QString where;
        const Code* code;
        LabelSettings settings;
        std::vector<LabelItem> items;
        bool rasterise = false;
    };
    constexpr int shares = 6;
    const bool full = qEnvironmentVariable("CORVEL_LABEL_TABLE") == QLatin1String("full");
    const int share = shareOfThisRun(shares);
    std::vector<Job> jobs;
    for (const LabelSettings::Size& size : LabelSettings::sizePresets) {
        for (const QString& paper : {LabelSettings::paperRoll, LabelSettings::paperSheet}) {
            for (const bool bigPrice : {false, true}) {
                for (const Code& code : codes) {
                    Job job;
                    job.code = &code;
                    job.settings.width = size.width;
                    job.settings.height = size.height;
                    job.settings.paper = paper;
                    job.settings.bigPrice = bigPrice;
                    job.settings.barcodeType = QString::fromLatin1(code.type);
                    job.where = QString::number(size.width) + "x" + QString::number(size.height) + " " + paper + " " +
                                code.kind + (bigPrice ? ", big price" : "");
                    for (const QString& name : names) {
                        job.items.push_back(LabelItem{name, 168.59, QString::fromLatin1(code.data), "REF", "kg", 1});
                    }
                    job.rasterise = full || int(jobs.size()) % shares == share;
                    jobs.push_back(std::move(job));
                }
            }
        }
    }
    struct Outcome {
        int labels = 0;
        int told = 0;
        int rasters = 0;
        QStringList wrong;
    };
    const auto run = [&](const Job& job) {
        Outcome out;
        LabelFitCheck check(builder());
        const LabelFitCheck::Verdict verdict = check.check(job.items, job.settings, kNow);
        LabelPdfBuilder print = builder();
        const PdfProbe pdf(print.buildNow(job.items, job.settings, kNow));
        const std::vector<Held> printed = held(pdf, job.settings, job.items, currency.symbol);
        for (size_t i = 0; i < job.items.size(); ++i) {
            ++out.labels;
            const QString& name = job.items[i].name;
            const bool told =
                std::find(verdict.products.begin(), verdict.products.end(), name) != verdict.products.end();
            out.told += told;
            if (told != (!printed[i].code || !printed[i].name)) {
                out.wrong << job.where + ", " + name + ": " + (told ? "told" : "not told") + ", prints" +
                                 (printed[i].code ? " its code" : " no code") +
                                 (printed[i].name ? " and its name" : " and no name");
            }
        }
        // Every choice offered instead prints every label whole.
        std::vector<std::pair<QString, LabelSettings>> offered;
        if (verdict.size) {
            LabelSettings larger = job.settings;
            larger.width = verdict.size->width;
            larger.height = verdict.size->height;
            offered.emplace_back("size " + QString::number(larger.width) + "x" + QString::number(larger.height),
                                 larger);
        }
        for (const QString& key : verdict.changes) {
            LabelSettings changed = job.settings;
            if (key == "labels.fix_auto") {
                changed.barcodeType = "auto";
            } else if (key == "labels.fix_qr") {
                changed.barcodeType = "qr";
            } else if (key == "labels.fix_no_big_price") {
                changed.bigPrice = false;
            } else if (key == "labels.fix_no_digits") {
                changed.showBarcodeText = false;
            } else {
                ADD_FAILURE() << "unknown change " << key.toStdString();
            }
            offered.emplace_back(key, changed);
        }
        for (const auto& [what, changed] : offered) {
            const PdfProbe advised(print.buildNow(job.items, changed, kNow));
            std::vector<Held> after = held(advised, changed, job.items, currency.symbol);
            if (!changed.showBarcodeText) {
                // No digits to show the code: it is there when it reads.
                const std::vector<QStringList> read = readLabels(advised, changed, job.items.size());
                for (size_t i = 0; i < after.size(); ++i) {
                    after[i].code = readAs(read[i], job.code->readings);
                }
            }
            for (size_t i = 0; i < after.size(); ++i) {
                if (!after[i].code || !after[i].name) {
                    out.wrong << job.where + ", " + job.items[i].name + ": offered " + what +
                                     ", which prints it without its " + (after[i].code ? "name" : "code");
                }
            }
        }
        if (!job.rasterise) {
            return out;
        }
        const std::vector<QStringList> decoded = readLabels(pdf, job.settings, job.items.size());
        for (size_t i = 0; i < decoded.size(); ++i) {
            if (!printed[i].code) {
                continue;
            }
            ++out.rasters;
            if (!readAs(decoded[i], job.code->readings)) {
                out.wrong << job.where + ", " + job.items[i].name + ": its code prints, and reads after a " +
                                 "one-dot blur as '" + decoded[i].join(' ') + "'";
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
        all.told += o.told;
        all.rasters += o.rasters;
        all.wrong += o.wrong;
    }
    std::cout << all.labels << " labels, " << all.told << " told; " << all.rasters << " codes rasterised (share "
              << share << " of " << shares << ")\n";
    EXPECT_TRUE(all.wrong.isEmpty()) << all.wrong.join('\n').toStdString();
    EXPECT_GT(all.told, 0);
    EXPECT_LT(all.told, all.labels / 2);
}

}  // namespace
}  // namespace corvel
