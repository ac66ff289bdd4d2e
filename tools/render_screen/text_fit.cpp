/*
 * Finds text that a shown window has no room for, by measuring it with each widget's own font and
 * comparing it with the space its layout gave. The check walks the window's descendants, leaves
 * out hidden, zero-width and exempted ones, and passes labels, push buttons and check boxes to a
 * helper for their kind. A helper answers with a reason in words, or with nothing when no cut was
 * found. Each reason becomes a record with the widget's path and its text. Nothing is stored
 * between calls, but the window must be visible and laid out first, as the sizes are read as they
 * stand.
 */
#include "text_fit.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextDocument>
#include <algorithm>
#include <optional>

#include "ui/screens/pos/fit_button.h"

namespace corvel {

namespace {

// Slack for rounding between the layout's integer sizes and the fonts' fractional advances.
constexpr int kSlack = 1;

// The mark may sit on the widget itself or on an ancestor, so setting it on a container exempts
// all inside. An unset property reads as false.
bool elidesByDesign(const QWidget* widget) {
    for (const QWidget* at = widget; at != nullptr; at = at->parentWidget()) {
        if (at->property(TextFit::designProperty).toBool()) {
            return true;
        }
    }
    return false;
}

// Splits first because horizontalAdvance measures its string as one run and does not break it at
// newlines. Empty text gives 0.
int widestLine(const QFontMetrics& metrics, const QString& text) {
    int widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        widest = std::max(widest, metrics.horizontalAdvance(line));
    }
    return widest;
}

int widestWord(const QFontMetrics& metrics, const QString& text) {
    int widest = 0;
    for (const QString& word : text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
        widest = std::max(widest, metrics.horizontalAdvance(word));
    }
    return widest;
}

// Leaves the text as drawn, without mnemonic marks: "Save && E&xit" becomes "Save & Exit". The
// doubled ampersands are parked as 0x01 first, or the removal of single ones would take them too.
QString plain(QString text) {
    return text.replace(QStringLiteral("&&"), QStringLiteral("\x01"))
        .remove(QLatin1Char('&'))
        .replace(QChar(0x01), QLatin1Char('&'));
}

std::optional<QString> labelCut(const QLabel& label) {
    const QString text = label.text();
    // Font metrics would count the tags of rich text as visible characters, so such labels are not
    // measured.
    if (text.isEmpty() || label.textFormat() == Qt::RichText ||
        (label.textFormat() == Qt::AutoText && Qt::mightBeRichText(text))) {
        return std::nullopt;
    }
    // A label that cut its own text before showing it fits its room, and is still cut.
    if (text.contains(QChar(0x2026)) && !label.toolTip().isEmpty() && !label.toolTip().contains(QChar(0x2026))) {
        return QStringLiteral("elided by its owner (the whole text is in its tooltip)");
    }
    const QFontMetrics metrics = label.fontMetrics();
    // An indent that is not set is negative and counts as 0. With margin 4 and indent 6 this is
    // 14, so a 100 px room leaves 86, and text is reported from 88 px because of the slack.
    const int margin = label.margin() * 2 + (label.indent() > 0 ? label.indent() : 0);
    const QRect room = label.contentsRect();
    if (label.wordWrap()) {
        // Wrapping breaks between words, so a single long word can be cut even where the height is
        // enough.
        const int word = widestWord(metrics, text);
        if (word > room.width() - margin + kSlack) {
            return QStringLiteral("a word needs %1 px, the label has %2").arg(word).arg(room.width() - margin);
        }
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
    // Comes to one font height plus a line spacing for each further line: height 16, spacing 18
    // and two lines give 32 + 2 = 34.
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
            return QStringLiteral("cut to fit (\"%1\")").arg(fit->fullText());
        }
        return std::nullopt;
    }
    // The style decides how much of the button its frame takes, so it is asked for the contents
    // rectangle with the button's real state, icon and menu.
    QStyleOptionButton option;
    option.initFrom(&button);
    option.text = text;
    option.icon = button.icon();
    option.iconSize = button.iconSize();
    if (button.menu() != nullptr) {
        option.features |= QStyleOptionButton::HasMenu;
    }
    const QRect room = button.style()->subElementRect(QStyle::SE_PushButtonContents, &option, &button);
    // iconSize has a value even without an icon, hence the null test. A 16 px icon adds 20.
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

}  // namespace

QString TextFit::nameOf(const QWidget* widget) {
    QStringList path;
    // Unnamed ancestors are skipped, but an unnamed widget gives its class name, so the path still
    // ends at the widget: "window/bar/QLabel".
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
        // isVisible is also false when an ancestor is hidden, so a window not yet shown yields no
        // cuts at all.
        if (!widget->isVisible() || widget->width() <= 0 || elidesByDesign(widget)) {
            continue;
        }
        std::optional<QString> why;
        QString text;
        if (const auto* label = qobject_cast<const QLabel*>(widget)) {
            why = labelCut(*label);
            text = label->text();
        } else if (const auto* button = qobject_cast<const QPushButton*>(widget)) {
            why = buttonCut(*button);
            text = button->text();
        } else if (const auto* box = qobject_cast<const QCheckBox*>(widget)) {
            why = checkBoxCut(*box);
            text = box->text();
        }
        // Widgets of other kinds leave this empty. The recorded text is the raw one, with its
        // ampersands, though buttons and boxes were measured without them.
        if (why) {
            cuts.push_back({nameOf(widget), text, *why});
        }
    }
    return cuts;
}

}  // namespace corvel
