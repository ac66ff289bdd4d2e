#pragma once

#include <QSize>
#include <QString>
#include <functional>
#include <map>

class QWidget;

namespace corvel {

class Navigator;

// What a screen gets to draw itself: the window's navigator (push pages and dialogs on it) and the language.
struct RenderContext {
    Navigator* nav = nullptr;
    QWidget* window = nullptr;
    QString language;
};

// The screens the tool can draw. A screen file registers itself at start-up:
//
//     CORVEL_RENDER_SCREEN("sale.main", "Sale screen with three lines", [](RenderContext& ctx) {
//         ctx.nav->show(new Route(Route::Kind::Page, new SaleScreen(fixtureServices())));
//     });
//
// Dialog coroutines may be started and left running: the tool draws the window once everything settled.
class ScreenRegistry {
public:
    using Builder = std::function<void(RenderContext&)>;
    struct Entry {
        QString description;
        Builder build;
        QSize size;  // the picture's size; empty: the tool's default window size
        // Why the text check draws the screen only at its own size rather than in the common windows; empty: the
        // check draws it at 1280x800 and 1366x768, whatever size its picture has (a tall page then scrolls).
        QString onlyAtOwnSize;
    };

    static ScreenRegistry& instance();
    bool add(const QString& name, const QString& description, Builder build, QSize size = {},
             const QString& onlyAtOwnSize = {});
    const Entry* find(const QString& name) const;
    const std::map<QString, Entry>& entries() const { return m_entries; }

private:
    std::map<QString, Entry> m_entries;
};

}  // namespace corvel

#define CORVEL_RENDER_CONCAT2(a, b) a##b
#define CORVEL_RENDER_CONCAT(a, b) CORVEL_RENDER_CONCAT2(a, b)
#define CORVEL_RENDER_SCREEN(name, description, ...)                                         \
    static const bool CORVEL_RENDER_CONCAT(corvelRenderScreen_, __LINE__) [[maybe_unused]] = \
        ::corvel::ScreenRegistry::instance().add(QStringLiteral(name), QStringLiteral(description), __VA_ARGS__)
