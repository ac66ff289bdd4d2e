/*
 * Lays a label job out as set, names the items whose code or name would be left out, then tries
 * other settings to find some with which the whole job prints. The check plans the job again on a
 * copy of the settings for each candidate, so the caller's settings are not altered. The verdict
 * it returns is turned into lines for the screen by a separate static step, which does no layout
 * of its own.
 */
#include "printing/documents/label_fit_check.h"

#include <QStringList>

namespace corvel {

LabelFitCheck::LabelFitCheck(LabelPdfBuilder builder) : m_builder(std::move(builder)) {}

bool LabelFitCheck::printable(const std::vector<LabelItem>& items, const LabelSettings& settings,
                              const QDateTime& now) {
    return m_builder.plan(items, settings, now).fits();
}

LabelFitCheck::Verdict LabelFitCheck::check(const std::vector<LabelItem>& items, const LabelSettings& settings,
                                            const QDateTime& now) {
    Verdict verdict;
    const LabelPdfBuilder::Plan plan = m_builder.plan(items, settings, now);
    // Items and shortfalls run in parallel by index. Two items with the same name are both listed.
    for (size_t i = 0; i < plan.items.size(); ++i) {
        if (plan.shortfalls[i].any()) {
            verdict.products.push_back(plan.items[i].name);
        }
    }
    if (verdict.fits()) {
        return verdict;
    }
    // A choice is offered only when every label of the job prints whole with it, the ones that printed too.
    for (const LabelSettings::Size& size : LabelSettings::sizePresets) {
        // With a 50 by 30 label, a 40 by 60 size is passed over because it is narrower, though
        // taller, and 50 by 30 itself because it has just been found not to fit.
        if (size.width < settings.width || size.height < settings.height ||
            (size.width == settings.width && size.height == settings.height)) {
            continue;
        }
        LabelSettings larger = settings;
        larger.width = size.width;
        larger.height = size.height;
        if (printable(items, larger, now)) {
            verdict.size = size;
            break;
        }
    }
    // Each change alone.
    const std::vector<std::pair<QString, std::function<void(LabelSettings&)>>> changes{
        {QStringLiteral("labels.fix_auto"), [](LabelSettings& s) { s.barcodeType = QStringLiteral("auto"); }},
        {QStringLiteral("labels.fix_qr"), [](LabelSettings& s) { s.barcodeType = QStringLiteral("qr"); }},
        {QStringLiteral("labels.fix_no_big_price"), [](LabelSettings& s) { s.bigPrice = false; }},
        {QStringLiteral("labels.fix_no_digits"), [](LabelSettings& s) { s.showBarcodeText = false; }},
    };
    for (const auto& [key, change] : changes) {
        LabelSettings changed = settings;
        change(changed);
        // The comparison comes first: with the type already qr, the qr change alters nothing, and
        // the job is not laid out again for it.
        if (!(changed == settings) && printable(items, changed, now)) {
            verdict.changes.push_back(key);
        }
    }
    return verdict;
}

QString LabelFitCheck::text(const Verdict& verdict, const Translate& tr) {
    if (verdict.fits()) {
        return {};
    }
    constexpr size_t named = 3;
    QStringList products;
    for (size_t i = 0; i < std::min(named, verdict.products.size()); ++i) {
        products << verdict.products[i];
    }
    QString list = products.join(QStringLiteral(", "));
    // Five products give three names and a count of 2; exactly three give no count.
    if (verdict.products.size() > named) {
        list += QLatin1Char(' ') + tr(QStringLiteral("labels.unfit_more"),
                                      {{QStringLiteral("count"), int(verdict.products.size() - named)}});
    }
    QStringList lines{tr(QStringLiteral("labels.unfit"), {{QStringLiteral("products"), list}})};
    if (verdict.size) {
        lines << tr(QStringLiteral("labels.unfit_size"),
                    {{QStringLiteral("size"),
                      QString::number(verdict.size->width) + QChar(0x00D7) + QString::number(verdict.size->height)}});
    }
    if (!verdict.changes.empty()) {
        QStringList changes;
        for (const QString& key : verdict.changes) {
            changes << tr(key, {});
        }
        lines << tr(QStringLiteral("labels.unfit_change"),
                    {{QStringLiteral("changes"), changes.join(QStringLiteral(", "))}});
    }
    // Reached when neither list of candidates helped, so the message still ends with an answer.
    if (!verdict.size && verdict.changes.empty()) {
        lines << tr(QStringLiteral("labels.unfit_none"), {});
    }
    return lines.join(QLatin1Char('\n'));
}

}  // namespace corvel
