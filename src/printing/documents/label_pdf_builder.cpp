/*
 * Lays out product labels and writes them as a PDF, in two stages. Planning builds one box per
 * item: the company, codes, price and date are stacked first, the name then gets the height they
 * leave, and whatever found no room is recorded beside the box. Writing takes those finished
 * boxes, repeats them by count and places them on roll pages or in a sheet grid, without choosing
 * sizes again. Both stages take the printer resolution from the same function, so the codes and
 * the pages share one grid of dots.
 */
#include "printing/documents/label_pdf_builder.h"

#include <algorithm>

#include "core/app_exception.h"
#include "core/fmt.h"
#include "domain/pos/ean_code.h"
#include "printing/documents/pdf_failed_on_error.h"
#include "printing/layout/column_box.h"
#include "printing/layout/fill_column.h"
#include "printing/layout/fit_box.h"
#include "printing/layout/frame_box.h"
#include "printing/layout/page_plan.h"
#include "printing/layout/run_row.h"
#include "printing/layout/spacer.h"
#include "printing/layout/text_block.h"
#include "printing/layout/turned_box.h"

namespace corvel {

namespace {

// Label sizes, padding, gaps and margins come in millimetres and are multiplied by this; text
// sizes are used as they are, and the barcode height is a share of the inner height.
constexpr double kMm = PagePlan::pointsPerMm;
// The smallest name a shelf label prints, and the shortest bars a shop scanner still reads in one pass.
constexpr double kSmallestName = 5;
constexpr double kShortestBars = 5 * kMm;

// Compares with ASCII digits on purpose: QChar::isDigit would also accept the digits of other
// scripts, which EAN and UPC cannot encode. An empty code is not a number here.
bool allDigits(const QString& code) {
    return !code.isEmpty() && std::all_of(code.begin(), code.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

bool validFor(const QString& code, const char* encoding) {
    // Without its check digit (the barcode library adds it), or with the right one.
    const int length = EanCode::encodingLength(QString::fromLatin1(encoding));
    return allDigits(code) &&
           (code.size() == length - 1 || EanCode::checkEncoding(code, QString::fromLatin1(encoding)));
}

}  // namespace

// The member order in the class matters: m_builder comes before m_lang, so it receives lang before
// the move empties it. The translation function hands back the key itself.
LabelPdfBuilder::LabelPdfBuilder(PdfFontData fonts, CurrencyInfo currency, QString lang, QString companyName)
    : m_builder(
          true, std::move(fonts), [](const QString& key, const TextParams&) { return key; }, lang),
      m_currency(std::move(currency)),
      m_lang(std::move(lang)),
      m_companyName(std::move(companyName)) {
    m_builder.fontTheme();
}

// A requested EAN type falls back to Code 128 when the code does not qualify for it. Any type
// other than the four named here is treated as the automatic choice.
Symbology LabelPdfBuilder::barcodeFor(const QString& code, const QString& type) {
    if (type == QLatin1String("code128")) {
        return Symbology::code128;
    }
    if (type == QLatin1String("qr")) {
        return Symbology::qr;
    }
    if (type == QLatin1String("ean13")) {
        return validFor(code, "ean13") ? Symbology::ean13 : Symbology::code128;
    }
    if (type == QLatin1String("ean8")) {
        return validFor(code, "ean8") ? Symbology::ean8 : Symbology::code128;
    }
    // The automatic choice asks for the full length, so a code without its check digit is not
    // completed here: 7 digits become Code 128, while the explicit ean8 type accepts them.
    if (allDigits(code)) {
        if (code.size() == 13 && validFor(code, "ean13")) {
            return Symbology::ean13;
        }
        if (code.size() == 8 && validFor(code, "ean8")) {
            return Symbology::ean8;
        }
        if (code.size() == 12 && validFor(code, "upca")) {
            return Symbology::upca;
        }
    }
    return Symbology::code128;
}

double LabelPdfBuilder::dotsPerInch(const LabelSettings& settings) {
    return settings.paper == LabelSettings::paperSheet ? LabelSettings::sheetDotsPerInch
                                                       : LabelSettings::rollDotsPerInch;
}

// A plan without items fits.
bool LabelPdfBuilder::Plan::fits() const {
    return std::none_of(shortfalls.begin(), shortfalls.end(), [](const Shortfall& s) { return s.any(); });
}

LabelPdfBuilder::Plan LabelPdfBuilder::plan(std::vector<LabelItem> items, const LabelSettings& settings,
                                            const QDateTime& now) {
    // The fields are filled in the order Plan declares them. The items are moved in, so the loop
    // below must read out.items; boxes and shortfalls then grow in step with it and keep the same
    // indexes.
    Plan out{settings, Fmt::date(now), std::move(items), {}, {}};
    for (const LabelItem& item : out.items) {
        Shortfall shortfall;
        out.boxes.push_back(labelBox(item, settings, out.dateText, &shortfall));
        out.shortfalls.push_back(shortfall);
    }
    return out;
}

// Here h is the wanted height of the symbol, and limit the most a QR code may take; bars do not
// look at limit. The caller must be ready for a result without a block.
LabelPdfBuilder::Code LabelPdfBuilder::barcodeBlock(const LabelItem& item, const LabelSettings& settings,
                                                    double innerWidth, double h, double limit) {
    const Symbology symbology = barcodeFor(item.barcode, settings.barcodeType);
    std::shared_ptr<BarcodeBlock> symbol;
    try {
        symbol = std::make_shared<BarcodeBlock>(symbology, item.barcode, innerWidth, h);
    } catch (const std::runtime_error&) {
        // A code the chosen symbology refuses (Code 128 beyond Latin-1, for one) still gets a label.
        symbol = std::make_shared<BarcodeBlock>(Symbology::qr, item.barcode, h, h);
    }
    // Every module whole printer dots, the symbol from a dot of the page: bars of uneven or one-dot widths are
    // what a scanner misreads first, and a QR code of two-dot modules reads only from perfect dots, not once ink
    // spreads by a dot. The quiet zones may reach into the label's padding, the bars may not. The bars take as
    // many dots as the width allows; a QR code keeps its size, its modules the nearest whole number of dots,
    // unless the room left (limit) is smaller. No block when the least dots do not fit.
    const int least = symbol->symbology() == Symbology::qr ? leastQrDots : leastBarDots;
    // The size of one printer dot in points, of which there are 72 to the inch: at 300 dots per
    // inch, 0.24 point.
    const double dot = 72.0 / dotsPerInch(settings);
    const double labelWidth = settings.width * kMm;
    int dots = 0;
    // The first count is the preferred size and respects the least; the second is what the room
    // allows and has no least, so a lack of room can bring the result below the least and have the
    // code refused.
    if (symbol->symbology() == Symbology::qr) {
        dots = std::min(symbol->moduleDotsFor(std::min(h, innerWidth), dot, true, least),
                        symbol->moduleDotsFor(std::min(limit, labelWidth), dot, false, 0));
    } else {
        // The first bound keeps the symbol with its quiet zones on the label, the second keeps the
        // bars inside the padding. With 95 bar modules, a dot of 0.24 point and 100 points inside,
        // 100 / 22.8 = 4.39 gives 4 dots. The 1e-9 keeps an exact fit from being rounded down to
        // one dot less.
        dots = std::min(symbol->moduleDotsFor(labelWidth, dot, false, 0),
                        static_cast<int>(std::floor(innerWidth / (symbol->barModules() * dot) + 1e-9)));
    }
    if (dots < least) {
        return {};
    }
    // The height is read after the symbol is put on the dots, since whole dots can change the size
    // of a QR code. It leaves out the text added below, because labelBox shortens the symbol
    // alone.
    symbol = symbol->onDots(dot, dots, h);
    const double symbolHeight = symbol->heightFor(innerWidth);
    std::vector<ElementPtr> parts{symbol};
    if (settings.showBarcodeText) {
        TextStyle style = m_builder.latinStyle(m_builder.style(settings.barcodeTextSize));
        style.letterSpacing = 0.5;
        parts.push_back(std::make_shared<Spacer>(0.4 * kMm));
        parts.push_back(std::make_shared<FitBox>(std::make_shared<TextBlock>(item.barcode, style, Qt::AlignHCenter),
                                                 innerWidth, 0));
    }
    return {std::make_shared<ColumnBox>(std::move(parts)), symbolHeight, symbol->symbology() == Symbology::qr};
}

// Returns the first setting that fits the room, or null. From size 6 with two lines it tries 6,
// 5.5 and 5 on two lines, then 5 on one line. The size does not grow back once lines are dropped,
// and a preferred size already under the smallest is kept, so only the lines are reduced.
ElementPtr LabelPdfBuilder::nameBlock(const QString& name, const LabelSettings& settings, double innerWidth,
                                      double room, double preferredSize) const {
    // The name gives way to the codes and the price: set smaller first, then cut to fewer lines.
    constexpr double smallest = kSmallestName;
    constexpr double step = 0.5;
    int lines = settings.nameLines;
    double size = preferredSize;
    while (true) {
        ElementPtr block = m_builder.text(name, lines, m_builder.style(size, true));
        // The room is what remains after subtracting several heights, so the tolerance absorbs the
        // rounding of that sum.
        if (block->heightFor(innerWidth) <= room + 1e-6) {
            return block;
        }
        if (size > smallest) {
            size = std::max(smallest, size - step);
        } else if (lines > 1) {
            --lines;
        } else {
            return nullptr;  // not even one line left: the label carries its codes and price only
        }
    }
}

ElementPtr LabelPdfBuilder::priceBlock(const LabelItem& item, const LabelSettings& settings, double innerWidth,
                                       double innerHeight, bool showsBarcode) {
    const double size = settings.bigPrice ? settings.bigPriceSize : settings.priceSize;
    const double k = showsBarcode ? (settings.bigPrice ? 0.42 : 0.32) : 0.6;
    // The price gets a line of 1.2 times its size, capped at a share of the label. With 80 points
    // inside and a barcode, a normal price of size 20 gets min(24, 25.6) = 24, and a big one of
    // size 40 gets min(48, 33.6) = 33.6.
    const double boxHeight = std::min(1.2 * size, k * innerHeight);
    QString amount = Fmt::number(m_lang, item.price, m_currency.decimalPlaces);
    QString decimals;
    if (settings.smallDecimals) {
        const QChar separator = m_lang == QLatin1String("en") ? QLatin1Char('.') : QLatin1Char(',');
        // The last separator is the decimal one: in English, 1,234.50 splits into 1,234 and .50,
        // the point staying with the small part. An amount without decimals finds no separator and
        // is printed in one piece.
        const qsizetype at = amount.lastIndexOf(separator);
        if (at > 0) {
            decimals = amount.mid(at);
            amount = amount.left(at);
        }
    }
    const TextStyle big = m_builder.latinStyle(m_builder.style(size, true));
    const TextStyle half = m_builder.latinStyle(m_builder.style(size / 2, true));
    // One flag serves both the currency symbol and the unit: Arabic text in either gives both the
    // Arabic style and right-to-left direction. The row itself stays left to right, so amount,
    // decimals and unit keep their order.
    const bool arabicSide =
        PdfDocumentBuilder::hasArabic(m_currency.symbol) || PdfDocumentBuilder::hasArabic(item.uomName);
    const TextStyle side = arabicSide ? m_builder.arabicStyle(half) : half;
    const Qt::LayoutDirection sideDirection = arabicSide ? Qt::RightToLeft : Qt::LeftToRight;
    const bool currency = settings.showCurrency && !m_currency.symbol.isEmpty();
    const bool before = m_currency.position == QLatin1String("before");
    const double blank = size * 0.15;
    std::vector<ElementPtr> runs;
    if (currency && before) {
        runs.push_back(std::make_shared<TextBlock>(m_currency.symbol, side, Qt::AlignLeft, sideDirection));
        runs.push_back(std::make_shared<Spacer>(0, blank));
    }
    runs.push_back(std::make_shared<TextBlock>(amount, big));
    if (!decimals.isEmpty()) {
        runs.push_back(std::make_shared<TextBlock>(decimals, half));
    }
    if (currency && !before) {
        runs.push_back(std::make_shared<Spacer>(0, blank));
        runs.push_back(std::make_shared<TextBlock>(m_currency.symbol, side, Qt::AlignLeft, sideDirection));
    }
    if (settings.showUom && !item.uomName.isEmpty()) {
        runs.push_back(std::make_shared<TextBlock>(QStringLiteral(" / "), half));
        runs.push_back(std::make_shared<TextBlock>(item.uomName, side, Qt::AlignLeft, sideDirection));
    }
    auto line = std::make_shared<RunRow>(std::move(runs), Qt::LeftToRight, 0, Qt::AlignLeft);
    // The row is limited in width as well as height, because a long amount with its currency and
    // unit can be too wide at a size that suits the height.
    return std::make_shared<FitBox>(line, innerWidth, boxHeight);
}

// Works in passes: stack the label without its name, see whether one line of name still fits, if
// not stack it again with a smaller code or none, then size the name to the final room and insert
// it. What did not fit goes to shortfall, which may be null.
ElementPtr LabelPdfBuilder::labelBox(const LabelItem& item, const LabelSettings& settings, const QString& dateText,
                                     Shortfall* shortfall) {
    const double w = settings.width * kMm;
    const double h = settings.height * kMm;
    const double padding = settings.padding * kMm;
    // Padding wider than the label would give a zero or negative size, which the divisions and
    // shares below cannot use, so at least 10 points are kept.
    const double innerWidth = std::max(w - 2 * padding, 10.0);
    const double innerHeight = std::max(h - 2 * padding, 10.0);
    const bool showsPrice = settings.format != LabelSettings::formatBarcode && settings.showPrice;
    const bool showsBarcode = settings.showBarcode && !item.barcode.isEmpty();
    // The 4 point minimum applies to the setting, and the 12% cap comes after it, so a low label
    // can go under it: with 30 points inside, the text is at most 3.6.
    const TextStyle small =
        m_builder.latinStyle(m_builder.style(std::min(std::max(settings.barcodeTextSize, 4.0), 0.12 * innerHeight)));

    size_t nameAt = 0;
    Code code;
    // Everything but the name, with bars of this height and a symbol no higher than limit; without the code
    // when withCode is off.
    const auto column = [&](double barHeight, double limit, bool withCode) {
        std::vector<FillColumn::Item> items;
        // Calling column again replaces code and nameAt too, so they describe the latest stack.
        // Without this reset, a stack made without the code would still insert the block of the
        // previous one.
        code = {};
        if (settings.showCompany && !m_companyName.isEmpty()) {
            items.push_back({m_builder.pdfText(m_companyName, small, Qt::AlignHCenter, 1)});
        }
        // The name goes after the company line, if there is one, and before the internal code.
        nameAt = items.size();
        if (settings.showCode && !item.defaultCode.isEmpty()) {
            items.push_back(
                {std::make_shared<TextBlock>(item.defaultCode, small, Qt::AlignHCenter, Qt::LeftToRight, 1)});
        }
        // On a label under about 57 points inside, 3% of the height is less than 0.6 mm and sets
        // the gap.
        const double gap = std::min(0.03 * innerHeight, 0.6 * kMm);
        auto addPrice = [&] {
            if (showsPrice) {
                items.push_back({std::make_shared<Spacer>(gap)});
                items.push_back({priceBlock(item, settings, innerWidth, innerHeight, showsBarcode)});
            }
        };
        auto addBarcode = [&] {
            if (showsBarcode && withCode) {
                code = barcodeBlock(item, settings, innerWidth, barHeight, limit);
            }
            if (code.block) {
                // What room is left sits around the codes.
                items.push_back({std::make_shared<Spacer>(gap)});
                items.push_back({std::make_shared<Spacer>(0), true});
                items.push_back({code.block});
                items.push_back({std::make_shared<Spacer>(0), true});
            }
        };
        // A big price stands above the code, a normal one below it.
        if (settings.bigPrice) {
            addPrice();
            addBarcode();
        } else {
            addBarcode();
            addPrice();
        }
        // With no code there are no stretching spacers around it, so this one takes the free
        // height and keeps the date at the bottom.
        if (!code.block) {
            items.push_back({std::make_shared<Spacer>(0), true});
        }
        if (settings.showDate && !dateText.isEmpty()) {
            items.push_back({std::make_shared<TextBlock>(dateText, small, Qt::AlignHCenter)});
        }
        return items;
    };
    // Stretching spacers count as nothing, since they give way to the name. The result is negative
    // when the fixed parts alone are higher than the label.
    const auto room = [&](const std::vector<FillColumn::Item>& items) {
        double taken = 0;
        for (const FillColumn::Item& other : items) {
            taken += other.flexible ? 0 : other.element->heightFor(innerWidth);
        }
        return innerHeight - taken;
    };
    const double barHeight = settings.barcodeHeight * innerHeight;
    std::vector<FillColumn::Item> items = column(barHeight, innerHeight, true);
    // A label that shows no barcode, or whose item has none, is not short of one.
    bool codeFits = !showsBarcode || code.block != nullptr;
    bool nameFits = true;
    if (settings.showName) {
        const QString name = settings.nameUpper ? item.name.toUpper() : item.name;
        // The name keeps its first line at the smallest size; the code takes the height left, as long as a
        // scanner still reads it in one pass (bars no shorter than the setting or 5 mm, modules of two dots).
        const double oneLine = m_builder.text(name, 1, m_builder.style(kSmallestName, true))->heightFor(innerWidth);
        // With a line of 6 points and 2 left, 4 are missing, and bars of 20 become 16, still above
        // 5 mm (about 14.2 points). With 7 missing they would be 13, and the code is dropped. Bars
        // set lower than 5 mm may not shrink at all. Without a code on the label there is nothing
        // to take height from.
        if (const double missing = oneLine - room(items); code.block && missing > 1e-6) {
            const double shorter = barHeight - missing;
            // A QR code cannot lose height alone, so its limit is lowered and barcodeBlock picks
            // fewer dots a module, or returns no block when that goes under the least.
            if (code.square) {
                items = column(barHeight, code.symbolHeight - missing, true);
            } else if (shorter >= std::min(kShortestBars, barHeight) - 1e-6) {
                items = column(shorter, innerHeight, true);
            } else {
                items = column(barHeight, innerHeight, false);
            }
            // Read again after the new stack, as a smaller QR code may have been refused and the
            // last branch leaves the code out.
            codeFits = code.block != nullptr;
        }
        // Next to a price or code the name aims at 34% of the inner height, otherwise 90%, shared
        // among its lines at 1.25 times the size. With 80 points and two lines, 0.34 * 80 / 2.5 =
        // 10.88 is the largest size tried, or the setting if that is smaller.
        const double f = showsPrice || showsBarcode ? 0.34 : 0.9;
        const double size = std::min(settings.nameSize, f * innerHeight / (settings.nameLines * 1.25));
        // The room is measured on the final stack before the name joins it; measuring afterwards
        // would count the name against itself.
        if (ElementPtr block = nameBlock(name, settings, innerWidth, room(items), size)) {
            items.insert(items.begin() + static_cast<std::ptrdiff_t>(nameAt), {block});
        } else {
            nameFits = false;
        }
    }
    // With the name switched off, nameFits stays true, so a name not asked for is not reported.
    if (shortfall) {
        *shortfall = {!codeFits, !nameFits};
    }
    return std::make_shared<FrameBox>(std::make_shared<FillColumn>(std::move(items), innerHeight), padding,
                                      settings.border ? 0.5 : 0);
}

QByteArray LabelPdfBuilder::buildNow(const std::vector<LabelItem>& items, const LabelSettings& settings,
                                     const QDateTime& now) {
    // Planning is inside the guard as well, because layout can fail before write and its own guard
    // are reached.
    return pdfFailedOnError([&] { return write(plan(items, settings, now)); });
}

QByteArray LabelPdfBuilder::write(const Plan& job) const {
    return pdfFailedOnError([&] {
        // The settings come from the plan, as its boxes were measured with them; others would
        // place the boxes in frames of the wrong size.
        const LabelSettings& settings = job.settings;
        std::vector<ElementPtr> labels;
        const double w = settings.width * kMm;
        const double h = settings.height * kMm;
        for (size_t i = 0; i < job.items.size(); ++i) {
            ElementPtr box = job.boxes[i];
            // The box stays laid out upright and is turned as a whole. A 50 by 30 label then takes
            // 30 by 50 on the paper, which is what footprint holds.
            if (settings.rotate) {
                box = std::make_shared<TurnedBox>(box, w, h);
            }
            // The copies share one box, so a large count costs no further layout. A count of zero
            // puts no label on paper.
            for (qint64 n = 0; n < job.items[i].count; ++n) {
                labels.push_back(box);
            }
        }
        const QSizeF footprint = settings.rotate ? QSizeF(h, w) : QSizeF(w, h);
        PagePlan plan;
        plan.setDotsPerInch(dotsPerInch(settings));
        // An empty job still gets one blank page of the label's size, so the document is not left
        // without pages.
        if (labels.empty()) {
            plan.addPage({QSizeF(w, h), {}});
        } else if (settings.paper == LabelSettings::paperSheet) {
            const auto grid = settings.grid();
            const size_t perPage = static_cast<size_t>(grid.columns) * static_cast<size_t>(grid.rows);
            const double margin = settings.sheetMargin * kMm;
            const double gap = settings.gap * kMm;
            const QSizeF sheet(settings.sheetWidth * kMm, settings.sheetHeight * kMm);
            // The step is a full sheet, so this relies on a grid of at least one column and one
            // row. The last sheet may be partly filled.
            for (size_t first = 0; first < labels.size(); first += perPage) {
                PagePlan::Page page{sheet, {}};
                for (size_t k = first; k < std::min(labels.size(), first + perPage); ++k) {
                    const size_t index = k - first;
                    // Sheets fill row by row from the top left: with 3 columns, index 4 lands in
                    // column 1, row 1, counted from 0. The gap lies between labels and the margin
                    // outside them.
                    const double x = margin + static_cast<double>(index % grid.columns) * (footprint.width() + gap);
                    const double y = margin + static_cast<double>(index / grid.columns) * (footprint.height() + gap);
                    page.items.push_back({labels[k], QRectF(QPointF(x, y), footprint)});
                }
                plan.addPage(std::move(page));
            }
        } else {
            // On a roll, each copy is a page exactly as large as the label, without the sheet's
            // margin or gap.
            for (const ElementPtr& label : labels) {
                plan.addPage({footprint, {{label, QRectF(QPointF(0, 0), footprint)}}});
            }
        }
        return plan.write(QStringLiteral("Labels"), m_companyName);
    });
}

// by reference on purpose: never suspends, so its arguments are read before the caller's wait ends.
QCoro::Task<QByteArray> LabelPdfBuilder::build(const std::vector<LabelItem>& items, const LabelSettings& settings,
                                               const QDateTime& now) {
    co_return buildNow(items, settings, now);
}

}  // namespace corvel
