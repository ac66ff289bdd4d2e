#pragma once

#include <qcoro/qcorotask.h>

#include <QString>

class QWidget;

namespace corvel {

// The question the window asks when a close would cut something short: wait for it (the default, under Enter),
// or leave another way (a danger key), or stay (Escape, a click beside the card).
class CloseQuestion {
public:
    enum class Answer { stay, wait, leave };

    struct Texts {
        QString title;
        QString message;
        QString leaveKey;  // the translation key of the danger key
        QString waitKey;   // the translation key of the default key
    };
    struct Names {
        QString card;   // the dialog's object name
        QString leave;  // the danger key's object name
    };

    // Asks on context's navigator; stay when there is none.
    static QCoro::Task<Answer> ask(QWidget* context, Texts texts, Names names, int designWidth);
};

}  // namespace corvel
