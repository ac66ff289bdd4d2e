/*
 * Writes a Qt style sheet as text from a theme's colours, shapes, touch sizes and style. build
 * appends rule after rule to a Sheet, which scales design pixels through the theme and can raise a
 * size to a fingertip; colours are often faded or blended for a state before css spells them out.
 * Order matters: where two rules weigh the same, Qt applies the later one, and several states rely
 * on that. Sizes and colours are fixed in the text, so a change of theme, scale or touch mode
 * needs a new sheet.
 */
#include "ui/theme/style_sheet_builder.h"

#include <cmath>

#include "ui/theme/finger_size.h"
#include "ui/theme/theme.h"

namespace corvel {

namespace {

// Collects the rules; sizes go through the theme's px().
class Sheet {
public:
    // Only a reference is kept, so the theme must outlive the sheet.
    explicit Sheet(const Theme& theme) : m_theme(theme) {}

    // Rules stay in the order of the calls, which decides between selectors of equal weight.
    Sheet& add(QString rule) {
        m_text += rule;
        m_text += QLatin1Char('\n');
        return *this;
    }
    // Callers subtract paddings and borders from design sizes; the clamp turns a result below zero
    // into 0px rather than a negative length.
    QString px(double designPixels) const { return QString::number(std::max(0, m_theme.px(designPixels))) + "px"; }
    QString fingerPx(double designPixels) const {
        return QString::number(std::max(0, FingerSize::px(m_theme, designPixels))) + "px";
    }
    QString text() const { return m_text; }

private:
    const Theme& m_theme;
    QString m_text;
};

}  // namespace

// An opaque colour becomes #rrggbb, which carries no alpha; the others are written as rgba() with
// the alpha as an integer from 0 to 255.
QString StyleSheetBuilder::css(const QColor& color) {
    if (color.alpha() == 255) {
        return color.name(QColor::HexRgb);
    }
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alpha());
}

// The opacity multiplies the alpha already there: 0.12 applied to a half-transparent colour gives
// 0.06, not 0.12.
QColor StyleSheetBuilder::withOpacity(QColor color, double opacity) {
    color.setAlphaF(static_cast<float>(opacity * color.alphaF()));
    return color;
}

// Mixes channel by channel, with 0 giving the base and 1 the overlay: 100 towards 200 at 0.08 is
// 108. The base's alpha is kept, so an opaque base stays opaque, unlike with withOpacity.
QColor StyleSheetBuilder::blend(const QColor& base, const QColor& overlay, double amount) {
    const auto mix = [amount](int x, int y) { return static_cast<int>(std::lround(x + (y - x) * amount)); };
    return QColor(mix(base.red(), overlay.red()), mix(base.green(), overlay.green()), mix(base.blue(), overlay.blue()),
                  base.alpha());
}

// Roles, kinds and flags in the selectors are dynamic properties of the widgets. Qt does not
// re-evaluate them by itself, so a widget whose property changes after styling has to be polished
// again. Styles other than Modern and Contrast take the remaining branch of each choice.
QString StyleSheetBuilder::build(const Theme& theme) {
    const ColorScheme& s = theme.scheme;
    const ThemeShapes& shape = theme.shapes;
    const TouchSizes& touch = theme.touchSizes;
    const bool modern = theme.style == UiStyle::Modern;
    const bool contrast = theme.style == UiStyle::Contrast;
    Sheet sheet(theme);
    const auto px = [&sheet](double v) { return sheet.px(v); };
    const auto fingerPx = [&sheet](double v) { return sheet.fingerPx(v); };
    const auto c = [](const QColor& color) { return css(color); };
    const QString border = px(shape.borderWidth);
    const QString disabledBg = c(withOpacity(s.onSurface, 0.12));
    const QString disabledFg = c(withOpacity(s.onSurface, 0.38));

    sheet.add(QStringLiteral("QToolTip { color: %1; background: %2; border: none; padding: %3; }")
                  .arg(c(s.onInverseSurface), c(s.inverseSurface), px(6)));

    // Texts.
    sheet.add(QStringLiteral("QLabel[role=\"display\"] { font-size: %1; font-weight: 400; color: %2; }")
                  .arg(px(32), c(s.onSurface)));
    sheet.add(QStringLiteral("QLabel[role=\"headline\"] { font-size: %1; font-weight: 700; color: %2; }")
                  .arg(px(22), c(s.onSurface)));
    sheet.add(QStringLiteral("QLabel[role=\"title\"] { font-size: %1; font-weight: 600; color: %2; }")
                  .arg(px(16), c(s.onSurface)));
    sheet.add(QStringLiteral("QLabel[role=\"body\"] { font-size: %1; color: %2; }").arg(px(15), c(s.onSurface)));
    sheet.add(
        QStringLiteral("QLabel[role=\"caption\"] { font-size: %1; color: %2; }").arg(px(13), c(s.onSurfaceVariant)));

    // Buttons: the vertical size is all border and content, so the minimum height is the touch size exactly.
    // Scaled apart so that rounding cannot make the total one pixel off.
    const auto buttonHeight = [&](int total, int borderWidth) {
        // If the total scales to 48 and the border to 1, the content gets 46 and the box is 48
        // again.
        return QString::number(std::max(0, theme.px(total) - 2 * theme.px(borderWidth))) + QStringLiteral("px");
    };
    // An explicit text-align makes the sheet lay out the icon and the text itself: the base style puts the text of
    // an icon button at the far edge right to left.
    sheet.add(QStringLiteral("QPushButton { border-radius: %1; padding: 0 %2; font-size: %3; font-weight: 600; "
                             "text-align: center; min-width: %4; }")
                  .arg(px(shape.buttonRadius), px(16), px(14), px(touch.filledButton.width() - 32)));
    // A message box's or a button box's buttons are of no kind and only as high as their text: in touch mode they
    // get a fingertip. (Not every button of no kind: some lay out a tile of their own, whose height is theirs.)
    if (theme.inputs.touch) {
        // A design size of 0 leaves just the fingertip minimum. Selectors with a kind weigh more
        // than this one, so a button of a kind inside such a box keeps its own height.
        sheet.add(QStringLiteral("QMessageBox QPushButton, QDialogButtonBox QPushButton { min-height: %1; }")
                      .arg(fingerPx(0)));
    }
    // No dotted focus rectangle; each kind below marks the focused button in its own way instead.
    sheet.add(QStringLiteral("QPushButton:focus { outline: none; }"));
    // A key of a dialog card that takes Enter becomes "default" while it has the focus: only a message box's or a
    // button box's default key is drawn filled, never a text key of a card, whose room was measured for its own
    // type (it was drawn bold and larger, cut at both ends).
    // Before hover and press (same weight, so the later rule wins): a pressed button always shows it is pressed.
    sheet.add(
        QStringLiteral("QPushButton[kind=\"text\"]:focus { background: %1; }").arg(c(withOpacity(s.primary, 0.12))));
    sheet.add(QStringLiteral("QPushButton[kind=\"outlined\"]:focus { border-color: %1; }").arg(c(s.primary)));
    // The tint grows from 0.08 for hover through 0.12 for focus to 0.16 for press, so the states
    // stay distinguishable.
    sheet.add(QStringLiteral("QPushButton[kind=\"filled\"]:focus { background: %1; }")
                  .arg(c(blend(s.primary, s.onPrimary, 0.12))));
    // There is no border, hence the 0 for buttonHeight: the whole touch height is content. The
    // weight is a number and takes its own arg() call, which fills the one marker left, %5.
    sheet.add(
        QStringLiteral("QPushButton[kind=\"filled\"], QMessageBox QPushButton:default, QDialogButtonBox "
                       "QPushButton:default { background: %1; color: %2; "
                       "border: none; min-height: %3; font-size: %4; font-weight: %5; }")
            .arg(c(s.primary), c(s.onPrimary), buttonHeight(touch.filledButton.height(), 0), px(touch.filledTextSize))
            .arg(touch.filledTextWeight));
    sheet.add(QStringLiteral("QPushButton[kind=\"filled\"]:hover { background: %1; }")
                  .arg(c(blend(s.primary, s.onPrimary, 0.08))));
    sheet.add(QStringLiteral("QPushButton[kind=\"filled\"]:pressed { background: %1; }")
                  .arg(c(blend(s.primary, s.onPrimary, 0.16))));
    // Two attributes weigh as much as one attribute with a state, so by coming later this rule
    // also beats the hover, focus and press colours above. A dangerous button therefore stays in
    // the danger colour and needs its own press rule.
    sheet.add(QStringLiteral("QPushButton[kind=\"filled\"][danger=\"true\"] { background: %1; color: #ffffff; }")
                  .arg(c(StatusColors::danger())));
    sheet.add(QStringLiteral("QPushButton[kind=\"filled\"][danger=\"true\"]:pressed { background: %1; }")
                  .arg(c(StatusColors::danger().darker(115))));
    // Has to follow the danger rule, which weighs the same; otherwise a disabled dangerous button
    // would keep its full colour.
    sheet.add(QStringLiteral("QPushButton[kind=\"filled\"]:disabled { background: %1; color: %2; }")
                  .arg(disabledBg, disabledFg));

    const QColor outlinedBorder = modern ? s.outlineVariant : s.outline;
    // Shared by the outlined buttons and the keypad keys. The selector must be a single one: the
    // states are appended to its end, so in a comma-separated list only the last entry would get
    // them.
    const auto outlined = [&](const QString& selector, int height, double fontSize, const QColor& fg) {
        sheet.add(QStringLiteral("%1 { background: %2; color: %3; border: %4 solid %5; min-height: %6; "
                                 "font-size: %7; }")
                      .arg(selector, modern ? c(s.surface) : QStringLiteral("transparent"), c(fg), border,
                           c(outlinedBorder), buttonHeight(height, shape.borderWidth), px(fontSize)));
        // Outside Modern the button is transparent, so the tint is mixed with the page background,
        // which is taken to lie behind it.
        sheet.add(QStringLiteral("%1:hover { background: %2; }")
                      .arg(selector, c(blend(modern ? s.surface : theme.pageBackground, s.primary, 0.08))));
        sheet.add(QStringLiteral("%1:pressed { background: %2; }")
                      .arg(selector, c(blend(modern ? s.surface : theme.pageBackground, s.primary, 0.16))));
        // Comes after hover and press of the same weight, so the disabled look wins over both.
        sheet.add(QStringLiteral("%1:disabled { color: %2; border-color: %3; background: transparent; }")
                      .arg(selector, disabledFg, disabledBg));
    };
    outlined(QStringLiteral("QPushButton[kind=\"outlined\"]"), touch.outlinedButton.height(), 15, s.primary);
    outlined(QStringLiteral("QPushButton[kind=\"key\"]"), touch.keypadKey, 22, s.onSurface);
    // A chosen entry of a segmented choice (checkable outlined buttons).
    sheet.add(QStringLiteral("QPushButton[kind=\"outlined\"]:checked { background: %1; color: %2; border-color: %3; }")
                  .arg(c(s.secondaryContainer), c(s.onSecondaryContainer), c(s.outline)));
    // Replaces the side padding and the wide minimum of the general button rule, which would
    // stretch the keys of a keypad.
    sheet.add(QStringLiteral("QPushButton[kind=\"key\"] { padding: 0; min-width: %1; font-weight: 500; }")
                  .arg(px(touch.keypadKey)));

    // Without a border the touch height can be used directly as the content height. The states
    // below use translucent tints rather than blends, so they suit whatever background the button
    // lies on.
    sheet.add(QStringLiteral("QPushButton[kind=\"text\"] { background: transparent; color: %1; border: none; "
                             "min-height: %2; padding: 0 %3; }")
                  .arg(c(s.primary), px(touch.outlinedButton.height()), px(12)));
    sheet.add(
        QStringLiteral("QPushButton[kind=\"text\"]:hover { background: %1; }").arg(c(withOpacity(s.primary, 0.08))));
    sheet.add(
        QStringLiteral("QPushButton[kind=\"text\"]:pressed { background: %1; }").arg(c(withOpacity(s.primary, 0.16))));
    sheet.add(QStringLiteral("QPushButton[kind=\"text\"]:disabled { color: %1; }").arg(disabledFg));
    // The same size serves as width and height, which makes the button square; the radius of 20 is
    // half the design size of 40 and rounds it to a circle.
    sheet.add(QStringLiteral("QPushButton[kind=\"icon\"] { background: transparent; border: none; padding: 0; "
                             "min-width: %1; min-height: %1; border-radius: %2; }")
                  .arg(fingerPx(40), px(20)));
    sheet.add(
        QStringLiteral("QPushButton[kind=\"icon\"]:hover { background: %1; }").arg(c(withOpacity(s.onSurface, 0.08))));

    // Cards.
    if (modern) {
        // Each style sets a card off from the page differently: here a faded border around the
        // plain surface, in Contrast a border in the full outline colour, otherwise a raised tone
        // without a border.
        sheet.add(QStringLiteral("QFrame[card=\"true\"] { background: %1; border: %2 solid %3; border-radius: %4; }")
                      .arg(c(s.surface), border, c(withOpacity(s.outlineVariant, 0.6)), px(shape.cardRadius)));
    } else if (contrast) {
        sheet.add(QStringLiteral("QFrame[card=\"true\"] { background: %1; border: %2 solid %3; border-radius: %4; }")
                      .arg(c(s.surfaceContainerLow), border, c(s.outline), px(shape.cardRadius)));
    } else {
        // Elevation 1: the raised container tone; the shadow is cast under the card (ShadowCaster).
        sheet.add(QStringLiteral("QFrame[card=\"true\"] { background: %1; border: none; border-radius: %2; }")
                      .arg(c(s.surfaceContainerLow), px(shape.cardRadius)));
    }

    // Text fields.
    const QString fieldSelector = QStringLiteral("QLineEdit, QPlainTextEdit, QTextEdit, QSpinBox, QDoubleSpinBox");
    // Vertical padding first, then horizontal. The minimum height set further down counts on the 4
    // above and below.
    const QString fieldPadding = QStringLiteral("%1 %2").arg(px(4), px(12));
    if (modern) {
        // The invisible border is as wide as the focus border, so the text does not move when the
        // field gets the focus.
        sheet.add(QStringLiteral("%1 { background: %2; color: %3; border: %4 solid transparent; border-radius: %5; "
                                 "padding: %6; selection-background-color: %7; selection-color: %8; }")
                      .arg(fieldSelector, c(s.surfaceContainerHigh), c(s.onSurface), px(2), px(12), fieldPadding,
                           c(s.primary), c(s.onPrimary)));
    } else {
        const QString line = contrast ? QStringLiteral("%1 solid %2").arg(px(2), c(s.outline))
                                      : QStringLiteral("%1 solid %2").arg(border, c(s.outline));
        sheet.add(QStringLiteral("%1 { background: transparent; color: %2; border: %3; border-radius: %4; "
                                 "padding: %5; selection-background-color: %6; selection-color: %7; }")
                      .arg(fieldSelector, c(s.onSurface), line, px(shape.fieldRadius), fieldPadding, c(s.primary),
                           c(s.onPrimary)));
    }
    // Takes the two paddings of 4 and two borders of 2 off the touch height: a field height of 56
    // leaves 44 of content, and 44 + 8 + 4 is 56 again. Multi-line editors are left out and get no
    // minimum here.
    sheet.add(
        QStringLiteral("QLineEdit, QSpinBox, QDoubleSpinBox { min-height: %1; }").arg(px(touch.fieldHeight - 8 - 4)));
    // The states are spelled out per type, because appending :focus to the whole field selector
    // would affect only its last entry.
    sheet.add(QStringLiteral("QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QSpinBox:focus, "
                             "QDoubleSpinBox:focus { border: %1 solid %2; }")
                  .arg(px(2), c(s.primary)));
    sheet.add(QStringLiteral("QLineEdit:disabled, QPlainTextEdit:disabled, QTextEdit:disabled { color: %1; }")
                  .arg(disabledFg));

    // Dialog cards, menus, chips, list tiles, dividers, top bars, tabs, toasts, scroll bars.
    sheet.add(QStringLiteral("QFrame[dialogCard=\"true\"] { background: %1; border-radius: %2; border: %3; }")
                  .arg(c(modern ? s.surface : s.surfaceContainerHigh), px(shape.dialogRadius),
                       contrast ? QStringLiteral("%1 solid %2").arg(border, c(s.outline))
                       // A dark card barely differs from a dark page under the scrim: a hairline marks its edge.
                       : s.dark ? QStringLiteral("1px solid %1").arg(c(s.outlineVariant))
                                : QStringLiteral("none")));
    // The border is a literal 1px and stays a hairline at every scale, while the padding and the
    // radius follow the theme.
    sheet.add(QStringLiteral("QMenu { background: %1; color: %2; border: 1px solid %3; border-radius: %4; "
                             "padding: %5 0; }")
                  .arg(c(modern ? s.surface : s.surfaceContainer), c(s.onSurface), c(s.outlineVariant),
                       px(shape.menuRadius), px(6)));
    sheet.add(QStringLiteral("QMenu::item { padding: %1 %2; min-height: %3; }").arg(px(8), px(20), px(32)));
    sheet.add(QStringLiteral("QMenu::item:selected { background: %1; }").arg(c(withOpacity(s.onSurface, 0.08))));
    // Modern fills the chip and makes its border transparent instead of dropping it, so chips take
    // the same room for their border in all styles.
    sheet.add(QStringLiteral("QFrame[chip=\"true\"] { background: %1; border: %2 solid %3; border-radius: %4; }")
                  .arg(modern ? c(s.surfaceContainerHigh) : QStringLiteral("transparent"), border,
                       modern ? QStringLiteral("transparent") : c(s.outline), px(shape.chipRadius)));
    sheet.add(
        QStringLiteral("QListView, QListWidget, QTreeView, QTableView { background: transparent; border: none; "
                       "outline: none; }"));
    // Rows get at least the height of an outlined button, which keeps them as easy to press as
    // one.
    sheet.add(QStringLiteral("QListView::item, QListWidget::item { min-height: %1; padding: 0 %2; border-radius: %3; }")
                  .arg(px(touch.outlinedButton.height()), px(12), px(shape.listTileRadius)));
    sheet.add(QStringLiteral("QListView::item:selected, QListWidget::item:selected { background: %1; color: %2; }")
                  .arg(c(s.primaryContainer), c(s.onPrimaryContainer)));
    // Equal minimum and maximum heights pin the line to one pixel whatever the layout offers.
    sheet.add(QStringLiteral("QFrame[divider=\"true\"] { background: %1; border: none; min-height: 1px; "
                             "max-height: 1px; }")
                  .arg(c(modern ? withOpacity(s.outlineVariant, 0.5) : s.outlineVariant)));
    // In Modern the bottom line is there but transparent, so the bar's content keeps its position
    // between styles.
    sheet.add(QStringLiteral("QFrame[topBar=\"true\"] { background: %1; border: none; border-bottom: 1px solid %2; }")
                  .arg(c(modern ? s.surface : theme.pageBackground),
                       modern ? QStringLiteral("transparent") : c(s.outlineVariant)));
    sheet.add(QStringLiteral("QLabel[role=\"barTitle\"] { font-size: %1; font-weight: 700; color: %2; }")
                  .arg(px(22), c(s.onSurface)));
    // The transparent bottom border reserves the room of the selection mark; selecting a tab then
    // changes just the colour and nothing jumps.
    sheet.add(QStringLiteral("QTabBar::tab { background: transparent; color: %1; padding: %2 %3; min-height: %4; "
                             "font-weight: 700; border: none; border-bottom: %5 solid transparent; }")
                  .arg(c(s.onSurfaceVariant), px(6), px(16), px(36), px(3)));
    sheet.add(
        QStringLiteral("QTabBar::tab:selected { color: %1; border-bottom: %2 solid %1; }").arg(c(s.primary), px(3)));
    // A bare [toast] matches whatever value the property has, so this is the look of an ordinary
    // toast. The error and warning rules weigh the same and must stay below it to take effect.
    sheet.add(QStringLiteral("QFrame[toast] { background: %1; border-radius: %2; border: none; }")
                  .arg(c(s.inverseSurface), px(shape.toastRadius)));
    sheet.add(QStringLiteral("QLabel[toast] { color: %1; font-size: %2; }").arg(c(s.onInverseSurface), px(15)));
    sheet.add(QStringLiteral("QFrame[toast=\"error\"] { background: %1; }").arg(c(StatusColors::danger())));
    sheet.add(QStringLiteral("QFrame[toast=\"warning\"] { background: %1; }").arg(c(StatusColors::warning())));
    sheet.add(QStringLiteral("QLabel[toast=\"error\"], QLabel[toast=\"warning\"] { color: #ffffff; }"));
    sheet.add(QStringLiteral("QScrollBar:vertical { background: transparent; width: %1; margin: 0; }").arg(px(10)));
    sheet.add(QStringLiteral("QScrollBar:horizontal { background: transparent; height: %1; margin: 0; }").arg(px(10)));
    // One rule serves both directions, so the minimum length is given as height and as width; it
    // keeps the handle of a very long list large enough to grab. The radius is half the bar's
    // thickness of 10, which rounds the ends.
    sheet.add(QStringLiteral("QScrollBar::handle { background: %1; border-radius: %2; min-height: %3; min-width: %3; }")
                  .arg(c(withOpacity(s.onSurface, 0.28)), px(5), px(32)));
    // Zero sizes remove the arrow buttons at both ends of the bar.
    sheet.add(QStringLiteral("QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }"));
    sheet.add(QStringLiteral("QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }"));
    // The row is as high as a finger needs, although the box itself is drawn smaller.
    sheet.add(QStringLiteral("QCheckBox { spacing: %1; min-height: %2; }").arg(px(10), fingerPx(40)));
    if (theme.inputs.touch) {
        // A slider is dragged by its handle, a row of tabs too long for its bar scrolled by its arrows: both get a
        // fingertip across (the arrows are narrow strips otherwise, at every zoom).
        sheet.add(QStringLiteral("QSlider:horizontal { min-height: %1; } QSlider:vertical { min-width: %1; }")
                      .arg(fingerPx(0)));
        // The width is the pair of arrows'.
        sheet.add(QStringLiteral("QTabBar::scroller { width: %1; }").arg(2 * FingerSize::px(theme, 0)));
    }
    // There is no vertical padding here, unlike in the text fields, so only the two borders are
    // taken off the field height: 56 with a border of 1 leaves 54.
    sheet.add(QStringLiteral("QComboBox { min-height: %1; padding: 0 %2; border: %3 solid %4; border-radius: %5; "
                             "background: %6; color: %7; }")
                  .arg(px(touch.fieldHeight - 2 * shape.borderWidth), px(12), border, c(s.outline),
                       px(shape.fieldRadius), c(modern ? s.surfaceContainerHigh : theme.pageBackground),
                       c(s.onSurface)));
    sheet.add(QStringLiteral("QComboBox:on { border-color: %1; }").arg(c(s.primary)));
    // Drop-downs are ChoiceBox, which draws a plain chevron on the field: the style's arrow box goes.
    sheet.add(QStringLiteral("corvel--ChoiceBox::drop-down { border: none; width: %1; }").arg(px(32)));
    // Style sheets write the namespace separator as two hyphens, because a double colon introduces
    // a sub-control such as down-arrow.
    sheet.add(QStringLiteral("corvel--ChoiceBox::down-arrow { image: none; width: 0; height: 0; border: none; }"));
    // The general list rule above makes views transparent. This descendant selector weighs more,
    // so the open list of a drop-down gets a solid background and its own edge.
    sheet.add(QStringLiteral("QComboBox QAbstractItemView { background: %1; color: %2; selection-background-color: %3; "
                             "selection-color: %4; border: 1px solid %5; }")
                  .arg(c(s.surfaceContainer), c(s.onSurface), c(s.primaryContainer), c(s.onPrimaryContainer),
                       c(s.outlineVariant)));
    return sheet.text();
}

}  // namespace corvel
