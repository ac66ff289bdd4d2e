#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QWidget;

namespace corvel {

// Small pieces the back-office dialogs share.
class BackofficeWidgets {
public:
    // An amount field, left to right whatever the language, with the currency symbol after it. The field is made
    // by the call; the row that holds both is returned.
    static QWidget* amountRow(QWidget* parent, const QString& symbol, QLineEdit** field);
    static QWidget* divider(QWidget* parent);
    // A one-line text label in a role of the style sheet ("body", "caption", "title"). One line keeps the
    // interface's direction for text in another script (a wrapped label lays a Latin name out left to right).
    static QLabel* label(const QString& text, QWidget* parent, const char* role = "body", bool bold = false);
    // A message that wraps (texts of the interface language).
    static QLabel* message(const QString& text, QWidget* parent, const char* role = "body");
    // A label over a field.
    static QWidget* labelled(const QString& text, QWidget* field, QWidget* parent);

    // A scroll area over content that shows the card beneath it (no white viewport).
    static QScrollArea* scroll(QWidget* parent, QWidget* content);
    // A two-way choice drawn as segments: the chosen one filled, the others outlined, all of one height.
    static void paintSegments(const std::vector<QPushButton*>& segments, const QPushButton* chosen);

    struct Option {
        QString text;
        QString value;
        int icon = -1;         // an icon of the set, -1 for none
        bool primary = false;  // the choice the dialog is mostly opened for: scrolled whole into view
    };
    // A simple dialog: title, an optional text, one button per option (a full-width line), dismissible. The
    // chosen option's value, none when dismissed.
    static QCoro::Task<std::optional<QString>> chooseOption(QWidget* context, QString title, QString intro,
                                                            std::vector<Option> options);
};

}  // namespace corvel
