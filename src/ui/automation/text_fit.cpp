/*
 * Measures the text a window shows against the room it has and returns one entry, with a reason,
 * for each text that is not shown whole. Visible widgets go through two steps: the first asks
 * whether a label's, push button's or check box's text fits its own widget, and if that finds
 * nothing, the second follows the text's rectangle up through the parents to see whether one of
 * them clips it. Texts recorded in a PaintedText log then take the same two steps, measured with
 * the font and box they were recorded with. Widget properties, inherited from parents, decide what
 * is excused.
 */
#include "ui/automation/text_fit.h"

#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <algorithm>
#include <optional>

#include "ui/controls/painted_text.h"
#include "ui/screens/pos/fit_button.h"

namespace corvel {

namespace {

// Slack for rounding between the layout's integer sizes and the fonts' fractional advances.
constexpr int kSlack = 1;

// A true value anywhere up the parent chain counts, so a child cannot switch off what a parent has
// set by holding false itself. A null widget gives false.
bool inherited(const QWidget* widget, const char* property) {
    for (const QWidget* at = widget; at != nullptr; at = at->parentWidget()) {
        if (at->property(property).toBool()) {
            return true;
        }
    }
    return false;
}

// The whole property wins over the design property wherever each is set, even when the design
// property sits on the nearer widget.
bool elidesByDesign(const QWidget* widget) {
    return !inherited(widget, TextFit::wholeProperty) && inherited(widget, TextFit::designProperty);
}

// Breaks only at newlines, so it suits text drawn without wrapping; wrapped labels are measured
// with widestWord instead.
int widestLine(const QFontMetrics& metrics, const QString& text) {
    int widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        widest = std::max(widest, metrics.horizontalAdvance(line));
    }
    return widest;
}

// The widest run the label's text layout cannot break: it breaks where the Unicode line-breaking rules allow (a
// space, and also after a hyphen or at a zero-width space, as in a folder's path), not only at spaces; splitting
// at spaces alone reported a path that wraps after its hyphens as cut.
int widestWord(const QFontMetrics& metrics, const QString& text) {
    int widest = 0;
    QTextBoundaryFinder lines(QTextBoundaryFinder::Line, text);
    qsizetype start = 0;
    // The end of the text is a boundary too, so the last run is measured before -1 ends the loop.
    // "pre-set key" gives the runs "pre-", "set " and "key"; trimming drops the space at a break,
    // which needs no room on the line.
    for (qsizetype at = lines.toNextBoundary(); at != -1; at = lines.toNextBoundary()) {
        widest = std::max(widest, metrics.horizontalAdvance(text.mid(start, at - start).trimmed()));
        start = at;
    }
    return widest;
}

// Gives the text as drawn, without mnemonic marks. The doubled ampersands must be set aside first,
// or removing the single ones would take them as well: "Cut && &Paste" becomes "Cut & Paste".
QString plain(QString text) {
    return text.replace(QStringLiteral("&&"), QStringLiteral("\x01"))
        .remove(QLatin1Char('&'))
        .replace(QChar(0x01), QLatin1Char('&'));
}

// Returns the reason the text does not fit, or nothing when it does. Rich text is left out because
// text() then holds the markup, and plain font metrics would count the tags as drawn characters.
std::optional<QString> labelCut(const QLabel& label) {
    const QString text = label.text();
    if (text.isEmpty() || label.textFormat() == Qt::RichText ||
        (label.textFormat() == Qt::AutoText && Qt::mightBeRichText(text))) {
        return std::nullopt;
    }
    // A label that cut its own text before showing it fits its room, and is still cut.
    if (text.contains(QChar(0x2026)) && !label.toolTip().isEmpty() && !label.toolTip().contains(QChar(0x2026))) {
        // An ellipsis alone proves nothing, since it may belong to the wording; a tooltip without
        // one shows that a longer text exists.
        return QStringLiteral("elided by its owner (the whole text is in its tooltip)");
    }
    const QFontMetrics metrics = label.fontMetrics();
    // The margin is taken on both sides, the indent on one. A negative indent, which is the
    // default, counts as none: margin 4 with indent 10 takes 18 px, with indent -1 only 8.
    const int margin = label.margin() * 2 + (label.indent() > 0 ? label.indent() : 0);
    const QRect room = label.contentsRect();
    if (label.wordWrap()) {
        const int word = widestWord(metrics, text);
        if (word > room.width() - margin + kSlack) {
            return QStringLiteral("a word needs %1 px, the label has %2").arg(word).arg(room.width() - margin);
        }
        // heightForWidth counts the label's own margins, so it gets the full width and its answer
        // is compared with the full height, not with the contents rectangle.
        const int height = label.heightForWidth(label.width());
        if (height > label.height() + kSlack) {
            return QStringLiteral("wrapped, it needs %1 px of height, the label has %2")
                .arg(height)
                .arg(label.height());
        }
        return std::nullopt;
    }
    const int width = widestLine(metrics, text);
    if (width > room.width() - margin + kSlack) {
        return QStringLiteral("needs %1 px, the label has %2").arg(width).arg(room.width() - margin);
    }
    const int lines = static_cast<int>(text.count(QLatin1Char('\n'))) + 1;
    // Equals one font height plus a line spacing for each further line. With height 20, spacing 22
    // and three lines: 60 - 2 * (20 - 22) = 64, the same as 20 + 2 * 22.
    const int height = metrics.height() * lines - (lines - 1) * (metrics.height() - metrics.lineSpacing());
    if (height > room.height() + 2 * kSlack) {
        return QStringLiteral("needs %1 px of height, the label has %2").arg(height).arg(room.height());
    }
    return std::nullopt;
}

std::optional<QString> buttonCut(const QPushButton& button) {
    const QString text = plain(button.text());
    if (text.isEmpty()) {
        return std::nullopt;
    }
    if (const auto* fit = dynamic_cast<const FitButton*>(&button)) {
        // It draws its label at the size that fits; only a cut label is a fault.
        if (!text.startsWith(fit->fullText())) {
            // Text after the full label is allowed, a shortened label is not: for "Espresso", a
            // text of "Espr…" is reported and "Espresso 2" passes. Either way the width and height
            // tests below are skipped.
            return QStringLiteral("cut to fit (\"%1\")").arg(fit->fullText());
        }
        return std::nullopt;
    }
    QStyleOptionButton option;
    option.initFrom(&button);
    option.text = text;
    option.icon = button.icon();
    option.iconSize = button.iconSize();
    if (button.menu() != nullptr) {
        option.features |= QStyleOptionButton::HasMenu;
    }
    // The style in use works out the room from this option, so its borders and padding are already
    // taken off.
    const QRect room = button.style()->subElementRect(QStyle::SE_PushButtonContents, &option, &button);
    // The icon shares the room with the text: a 24 px icon beside 70 px of text needs 24 + 4 + 70
    // = 98 px.
    const int icon = button.icon().isNull() ? 0 : button.iconSize().width() + 4;
    const int width = widestLine(button.fontMetrics(), text) + icon;
    if (width > room.width() + kSlack) {
        return QStringLiteral("needs %1 px, the button leaves %2").arg(width).arg(room.width());
    }
    // A button squeezed below its line of text shows it cut at the top and bottom.
    const int lines = static_cast<int>(text.count(QLatin1Char('\n'))) + 1;
    const int height = button.fontMetrics().height() * lines;
    if (height > button.height() + kSlack) {
        return QStringLiteral("needs %1 px of height, the button has %2").arg(height).arg(button.height());
    }
    return std::nullopt;
}

std::optional<QString> checkBoxCut(const QCheckBox& box) {
    const QString text = plain(box.text());
    if (text.isEmpty()) {
        return std::nullopt;
    }
    QStyleOptionButton option;
    option.initFrom(&box);
    option.text = text;
    const QRect room = box.style()->subElementRect(QStyle::SE_CheckBoxContents, &option, &box);
    const int width = widestLine(box.fontMetrics(), text);
    if (width > room.width() + kSlack) {
        return QStringLiteral("needs %1 px, the box leaves %2").arg(width).arg(room.width());
    }
    return std::nullopt;
}

// Where a label draws its text inside its room.
QRect labelTextBox(const QLabel& label) {
    const QFontMetrics metrics = label.fontMetrics();
    const QRect room = label.contentsRect().adjusted(label.margin(), label.margin(), -label.margin(), -label.margin());
    const QRect needed = label.wordWrap() ? metrics.boundingRect(room, Qt::TextWordWrap, label.text())
                                          : metrics.boundingRect(QRect(0, 0, 100000, 100000), 0, label.text());
    // Held to the room because text too large for its own label is labelCut's concern; what is
    // left for clipCut is clipping by parents. Using the text's box and not the label's rectangle
    // means a parent may cut off the empty part of a wide label without a report.
    const QSize size(std::min(needed.width(), room.width()), std::min(needed.height(), room.height()));
    return QStyle::alignedRect(label.layoutDirection(), label.alignment(), size, room);
}

// The parent alone is not enough: scroll bars are also inside a scroll area, and only its viewport
// clips the scrolled content.
const QAbstractScrollArea* scrollAreaOf(const QWidget* viewport) {
    const auto* area = qobject_cast<const QAbstractScrollArea*>(viewport->parentWidget());
    return area != nullptr && area->viewport() == viewport ? area : nullptr;
}

// Follows box (in widget's coordinates) up to the window: every widget on the way shows only what lies inside it.
std::optional<QString> clipCut(const QWidget& window, const QWidget* widget, const QRect& box) {
    if (box.isEmpty()) {
        return std::nullopt;
    }
    const bool whole = inherited(widget, TextFit::wholeProperty);
    // Kept in window coordinates and narrowed at each parent, so the next parent is judged only on
    // what is still left to show.
    QRect shown(widget->mapTo(&window, box.topLeft()), box.size());
    for (const QWidget* at = widget; at != nullptr && at != &window; at = at->parentWidget()) {
        const QRect room(at->mapTo(&window, QPoint(0, 0)), at->size());
        const QRect inside = shown.intersected(room);
        // Each direction on its own: a widget scrolled out of sight downwards is not cut across.
        const int across = std::min(shown.right(), room.right()) - std::max(shown.left(), room.left()) + 1;
        // Goes to zero or below when the two do not meet. A box 100 wide at rows 500 to 519, in a
        // room ending at row 399, gives 399 - 500 + 1 = -100 down while across stays 100, so only
        // the downward direction counts as cut.
        const int down = std::min(shown.bottom(), room.bottom()) - std::max(shown.top(), room.top()) + 1;
        const bool cutAcross = across < shown.width() - kSlack;
        const bool cutDown = down < shown.height() - kSlack;
        if (!cutAcross && !cutDown) {
            // The slack can pass a box that does not meet the room at all: one pixel high and just
            // outside, it has down 0, which is not below 1 - 1. The old rectangle is kept then, so
            // that shown never turns empty.
            shown = inside.isEmpty() ? shown : inside;
            continue;
        }
        // Being able to scroll excuses a cut, except where the whole property asks for the text to
        // be in view without scrolling.
        if (const QAbstractScrollArea* area = scrollAreaOf(at); area != nullptr && !whole) {
            // A way the scroll bar is kept off cannot be scrolled by the cashier: what lies past it is cut.
            const bool scrollsAcross = area->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff &&
                                       area->horizontalScrollBar()->maximum() > 0;
            const bool scrollsDown =
                area->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff && area->verticalScrollBar()->maximum() > 0;
            // Each cut direction needs its own working scroll bar; a list that scrolls down does
            // not excuse a row cut across.
            if ((!cutAcross || scrollsAcross) && (!cutDown || scrollsDown)) {
                if (inside.isEmpty()) {
                    return std::nullopt;  // scrolled out of sight
                }
                shown = inside;
                continue;
            }
        }
        // Names the parent that clips, not the widget that is clipped. The second size is what the
        // parents below it left, which can be smaller than the full box.
        return QStringLiteral("clipped by %1: %2x%3 px of %4x%5 show")
            .arg(TextFit::nameOf(at), QString::number(std::max(0, inside.width())),
                 QString::number(std::max(0, inside.height())), QString::number(shown.width()),
                 QString::number(shown.height()));
    }
    return std::nullopt;
}

// The entry's widget must not be null; check() skips such entries before calling. An ellipsis is
// accepted only if the entry's elision allows it and no whole property applies.
std::optional<QString> paintedCut(const PaintedText::Entry& entry) {
    const QFontMetrics metrics(entry.font);
    const bool whole = inherited(entry.widget, TextFit::wholeProperty);
    if (entry.text.contains(QChar(0x2026)) && (entry.elision == PaintedText::Elision::never || whole)) {
        return QStringLiteral("cut with an ellipsis to fit %1 px").arg(entry.box.width());
    }
    const int wrap = entry.flags & (Qt::TextWordWrap | Qt::TextWrapAnywhere);
    // Without a wrap flag the text is laid out in a very wide rectangle, which gives its natural
    // width. With one it is laid out at the box's width, so a result wider than the box means a
    // run that could not be broken.
    const QRect needed = metrics.boundingRect(QRect(0, 0, wrap != 0 ? entry.box.width() : 100000, 100000),
                                              wrap | Qt::TextExpandTabs, entry.text);
    if (needed.width() > entry.box.width() + kSlack) {
        return QStringLiteral("needs %1 px, painted in %2").arg(needed.width()).arg(entry.box.width());
    }
    // The font's line height includes room above accents that a short box may leave out: only a box shorter than
    // the glyphs' own height cuts them.
    const int lines = std::max(1, needed.height() / std::max(1, metrics.height()));
    // Full height for every line but the last, which counts its ascent and half its descent. With
    // ascent 16, descent 4 and two lines: 20 + 16 + 2 = 38, so with the slack a box under 36 px is
    // reported.
    const int height = metrics.height() * (lines - 1) + metrics.ascent() + metrics.descent() / 2;
    if (height > entry.box.height() + 2 * kSlack) {
        return QStringLiteral("needs %1 px of height, painted in %2").arg(height).arg(entry.box.height());
    }
    return std::nullopt;
}

// The painted box the text takes, aligned as it was drawn.
QRect paintedTextBox(const PaintedText::Entry& entry) {
    const QFontMetrics metrics(entry.font);
    const QRect needed = metrics.boundingRect(entry.box, entry.flags, entry.text);
    // Text without a measurable extent falls back to the whole box, since clipCut passes over an
    // empty rectangle.
    return needed.isEmpty() ? entry.box : needed;
}

bool isControl(const QWidget* widget) {
    return qobject_cast<const QAbstractButton*>(widget) != nullptr ||
           qobject_cast<const QLineEdit*>(widget) != nullptr || qobject_cast<const QComboBox*>(widget) != nullptr;
}

}  // namespace

// Joins the object names from the topmost parent down. Unnamed parents are left out, but an
// unnamed widget itself appears by class name: an unnamed QLabel in an unnamed frame in "main" is
// "main/QLabel".
QString TextFit::nameOf(const QWidget* widget) {
    QStringList path;
    for (const QWidget* at = widget; at != nullptr; at = at->parentWidget()) {
        if (!at->objectName().isEmpty()) {
            path.prepend(at->objectName());
        } else if (at == widget) {
            path.prepend(QString::fromLatin1(at->metaObject()->className()));
        }
    }
    return path.join(QLatin1Char('/'));
}

std::vector<TextFit::Cut> TextFit::check(const QWidget& window) {
    std::vector<Cut> cuts;
    for (const QWidget* widget : window.findChildren<QWidget*>()) {
        if (!widget->isVisible() || widget->width() <= 0) {
            continue;
        }
        std::optional<QString> why;
        QString text;
        QRect box;
        if (const auto* label = qobject_cast<const QLabel*>(widget)) {
            text = label->text();
            // The design property excuses only the fit test; the box is still followed through the
            // parents below.
            why = elidesByDesign(widget) ? std::nullopt : labelCut(*label);
            const bool plainText = !text.isEmpty() && label->textFormat() != Qt::RichText &&
                                   !(label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
            // A rich text label gets an empty box, so it is neither measured nor tested for
            // clipping.
            box = plainText ? labelTextBox(*label) : QRect();
        } else if (const auto* button = qobject_cast<const QPushButton*>(widget)) {
            text = button->text();
            why = elidesByDesign(widget) ? std::nullopt : buttonCut(*button);
            box = button->rect();
        } else if (const auto* check = qobject_cast<const QCheckBox*>(widget)) {
            text = check->text();
            why = elidesByDesign(widget) ? std::nullopt : checkBoxCut(*check);
            box = check->rect();
        } else if (isControl(widget)) {
            // Other buttons, line edits and combo boxes are tested for clipping only, and are
            // reported with an empty text.
            box = widget->rect();
        }
        if (!why && !box.isEmpty()) {
            why = clipCut(window, widget, box);
        }
        if (why) {
            cuts.push_back({nameOf(widget), text, *why});
        }
    }
    // The log is looked up among the window's children; without one this pass is skipped. Its cuts
    // come on top of those above, so one widget can appear several times, the suffix telling the
    // painted ones apart.
    if (const auto* log = window.findChild<const PaintedText*>()) {
        for (const PaintedText::Entry& entry : log->entries()) {
            if (entry.widget == nullptr || !entry.widget->isVisible()) {
                continue;
            }
            std::optional<QString> why = paintedCut(entry);
            if (!why) {
                why = clipCut(window, entry.widget, paintedTextBox(entry));
            }
            if (why) {
                cuts.push_back({nameOf(entry.widget) + QStringLiteral(" (painted)"), entry.text, *why});
            }
        }
    }
    return cuts;
}

}  // namespace corvel
