#pragma once

#include <QPushButton>
#include <QString>
#include <utility>
#include <vector>

namespace corvel {

class AppContext;

// The language switch of the screens before selling: an icon button opening a menu of French, Arabic and
// English, each written in its own language, the current one marked. A choice stores the setting; everything
// that reads it (texts, direction, keyboard, customer display) follows by itself.
class LanguageMenu : public QPushButton {
    Q_OBJECT
public:
    explicit LanguageMenu(AppContext& context, QWidget* parent = nullptr);

    // Code and label of each entry, in menu order.
    static const std::vector<std::pair<QString, QString>>& entries();
    // What a choice does: a copy of the settings with the language replaced, handed to the holder.
    void choose(const QString& code);

protected:
    void changeEvent(QEvent* event) override;

private:
    void openMenu();
    void applyLook();

    AppContext& m_context;
};

}  // namespace corvel
