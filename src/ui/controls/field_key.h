#pragma once

#include <QIcon>
#include <QLineEdit>
#include <QToolButton>

namespace corvel {

// A key inside a text field: clear the text, show the secret. Qt's own field actions are as small as their icon; this
// one is pressed on the field's whole height, a fingertip wide in touch mode, and the field keeps its text clear of it.
class FieldKey : public QToolButton {
public:
    FieldKey(QLineEdit* field, QLineEdit::ActionPosition side);
    // The key that empties the field and gives it the focus back, shown while the field holds text.
    static FieldKey* clearing(QLineEdit* field, const QString& objectName);

    // Shown only while the field holds text (a key that clears it).
    void showWithText();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void place();

    QLineEdit* m_field;
    QLineEdit::ActionPosition m_side;
    // What the field's text leaves for the key, and on which side.
    int m_margin = 0;
    bool m_marginRight = true;
};

}  // namespace corvel
