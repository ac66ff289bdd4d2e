/*
 * Builds the small widgets that back-office dialogs are put together from, and one complete
 * dialog, chooseOption(). The builders parent what they make to the caller's widget, take spacing
 * from the theme, and leave most of the look to dynamic properties such as "role" and "kind".
 * message() and labelled() go through label(), so they share its alignment. chooseOption() fills a
 * card with buttons and waits in openCard() until a click passes a value to finishCard() or the
 * dialog is dismissed.
 */
#include "ui/screens/backoffice/backoffice_widgets.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/controls/buttons.h"
#include "ui/controls/dialog_card.h"
#include "ui/controls/icon_set.h"
#include "ui/controls/navigator.h"
#include "ui/controls/primary_control.h"
#include "ui/screens/backoffice/card_route.h"
#include "ui/theme/theme.h"

namespace corvel {

namespace {

// A label that keeps its text at the start side of the interface even when the text is in another script (a
// Latin name in an Arabic screen would otherwise sit on the left).
class LeadingLabel : public QLabel {
public:
    LeadingLabel(const QString& text, QWidget* parent) : QLabel(text, parent) { align(); }

protected:
    void changeEvent(QEvent* event) override {
        QLabel::changeEvent(event);
        // The alignment is absolute, so Qt does not flip it when the direction changes; it has to
        // be worked out again.
        if (event->type() == QEvent::LayoutDirectionChange) {
            align();
        }
    }

private:
    void align() {
        const Qt::Alignment side = layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft;
        // Without AlignAbsolute, Qt would swap left and right in a right-to-left widget and undo
        // the choice above. The vertical part is carried over; a horizontal alignment set by a
        // caller is replaced at the next direction change.
        setAlignment(side | Qt::AlignAbsolute | (alignment() & Qt::AlignVertical_Mask));
    }
};

}  // namespace

// field must not be null: the edit is handed back through it, while the row owns the edit.
QWidget* BackofficeWidgets::amountRow(QWidget* parent, const QString& symbol, QLineEdit** field) {
    // The field holds a figure, written left to right; the unit follows it on the end side, as on the session
    // screen.
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(Theme::of(parent).px(8));
    auto* edit = new QLineEdit(row);
    // Set on the field alone, so the row still mirrors and puts the unit to the left of the field
    // in a right-to-left interface.
    edit->setLayoutDirection(Qt::LeftToRight);
    // Only a hint to on-screen keyboards: other characters can still be entered, so the text has
    // to be parsed by whoever reads it.
    edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    layout->addWidget(edit, 1);
    auto* unit = new QLabel(symbol, row);
    unit->setProperty("role", QStringLiteral("body"));
    layout->addWidget(unit);
    *field = edit;
    return row;
}

QWidget* BackofficeWidgets::divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setProperty("divider", true);
    return line;
}

QLabel* BackofficeWidgets::label(const QString& text, QWidget* parent, const char* role, bool bold) {
    auto* label = new LeadingLabel(text, parent);
    label->setProperty("role", QString::fromLatin1(role));
    if (bold) {
        QFont font = label->font();
        font.setBold(true);
        label->setFont(font);
        // The widget's own sheet wins over inherited ones, so a rule for the role cannot take the
        // bold weight away again.
        label->setStyleSheet(QStringLiteral("font-weight: 700;"));
    }
    return label;
}

QLabel* BackofficeWidgets::message(const QString& text, QWidget* parent, const char* role) {
    QLabel* shown = label(text, parent, role);
    shown->setWordWrap(true);
    return shown;
}

QWidget* BackofficeWidgets::labelled(const QString& text, QWidget* field, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(Theme::of(parent).px(4));
    column->addWidget(label(text, box, "caption"));
    // From here the box owns the field, whatever parent it was made with.
    field->setParent(box);
    column->addWidget(field);
    return box;
}

QScrollArea* BackofficeWidgets::scroll(QWidget* parent, QWidget* content) {
    auto* area = new QScrollArea(parent);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    area->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    // The name limits the transparent background to this widget, leaving its children alone. It
    // replaces any name the content had.
    content->setObjectName(QStringLiteral("scrollContent"));
    content->setStyleSheet(QStringLiteral("QWidget#scrollContent { background: transparent; }"));
    area->setWidget(content);
    // While the bar shows, the content keeps clear of it on its side (the left one in Arabic).
    const int gutter = Theme::of(parent).px(14);
    // A maximum of 0 means that everything fits and no gutter is needed. Content is the
    // connection's context, so the handler goes away with it. The direction is read at each range
    // change.
    QObject::connect(area->verticalScrollBar(), &QScrollBar::rangeChanged, content, [content, gutter](int, int max) {
        const int side = max > 0 ? gutter : 0;
        const bool rtl = content->layoutDirection() == Qt::RightToLeft;
        content->setContentsMargins(rtl ? side : 0, 0, rtl ? 0 : side, 0);
    });
    return area;
}

// Works in two passes, since the common height is known only after every button has its new look:
// hints of 36 and 40 make both 40 high. A chosen button that is not in the list leaves all
// outlined.
void BackofficeWidgets::paintSegments(const std::vector<QPushButton*>& segments, const QPushButton* chosen) {
    int height = 0;
    for (QPushButton* button : segments) {
        const bool on = button == chosen;
        button->setProperty("kind",
                            QString::fromLatin1(Buttons::kindName(on ? ButtonKind::Filled : ButtonKind::Outlined)));
        // A style sheet does not notice a changed property by itself. Polishing again applies the
        // new kind, and has to come before the size hint is read.
        button->style()->unpolish(button);
        button->style()->polish(button);
        height = std::max(height, button->sizeHint().height());
    }
    for (QPushButton* button : segments) {
        button->setFixedHeight(height);
    }
}

QCoro::Task<std::optional<QString>> BackofficeWidgets::chooseOption(QWidget* context, QString title, QString intro,
                                                                    std::vector<Option> options) {
    auto* card = new DialogCard(title);
    // With no navigator the parent is null; openCard() then deletes the card and gives back the
    // null result, read below as dismissed.
    card->setParent(Navigator::of(context));
    // Wide enough for the longest option ("reset to draft and modify (same order)") on one line.
    card->setDesignWidth(520);
    // Eight choices do not fit a short window at a large zoom: they scroll under the heading.
    card->setBodyScrolls();
    if (!intro.isEmpty()) {
        card->body()->addWidget(message(intro, card));
    }
    // The first option takes the initial focus, whichever one is primary; with no options this
    // stays null.
    QWidget* first = nullptr;
    for (const Option& option : options) {
        QPushButton* button = Buttons::text(option.text, card);
        button->setObjectName(QStringLiteral("option_") + option.value);
        if (option.icon >= 0) {
            const Theme& theme = Theme::of(card);
            button->setIcon(IconSet::icon(static_cast<Icon>(option.icon), theme.scheme.primary, theme.direction()));
            button->setIconSize(QSize(theme.px(20), theme.px(20)));
        }
        button->setStyleSheet(QStringLiteral("text-align: left;"));
        card->body()->addWidget(button);
        if (option.primary) {
            PrimaryControl::declare(button);
        }
        // A copy for the click handler, so that it does not refer to the options held by this
        // coroutine.
        const QString value = option.value;
        QObject::connect(button, &QPushButton::clicked, card, [card, value] { finishCard(card, value); });
        if (first == nullptr) {
            first = button;
        }
    }
    // The null variant stands for dismissal, since a click delivers a string.
    const QVariant result = co_await openCard(context, card, first, QVariant());
    if (result.isNull()) {
        co_return std::nullopt;
    }
    co_return result.toString();
}

}  // namespace corvel
