#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "l10n/s.h"
#include "printing/documents/label_pdf_builder.h"

namespace corvel {

// Which labels of a job would not print as set, told before anything prints: a code that would not scan (its
// modules without the dots a scanner needs in the room the label leaves it) or a name without room for its
// first line; and what would print them: a larger offered size, or one setting changed. It reads the plan the
// print draws, from the builder the print uses, so what it tells is what prints; each choice it offers is laid
// out the same way and offered only when every label of the job then prints whole.
class LabelFitCheck {
public:
    struct Verdict {
        std::vector<QString> products;            // the names of the items that would not print so, in item order
        std::optional<LabelSettings::Size> size;  // the first offered size, no smaller either way, that prints all
        std::vector<QString> changes;             // text keys of single changes of the settings that print all
        bool fits() const { return products.empty(); }
    };
    using Translate = std::function<QString(const QString& key, const TextParams& params)>;

    explicit LabelFitCheck(LabelPdfBuilder builder);

    Verdict check(const std::vector<LabelItem>& items, const LabelSettings& settings, const QDateTime& now);
    // What the screens show for a verdict that does not fit; empty when it fits.
    static QString text(const Verdict& verdict, const Translate& tr);

private:
    bool printable(const std::vector<LabelItem>& items, const LabelSettings& settings, const QDateTime& now);

    LabelPdfBuilder m_builder;
};

}  // namespace corvel
