#include "ui/automation/automation_probe.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTabBar>
#include <QTextDocumentFragment>
#include <QWidget>

#include "ui/automation/layout_overlap.h"
#include "ui/automation/sight_check.h"
#include "ui/automation/text_fit.h"
#include "ui/controls/navigator.h"
#include "ui/controls/painted_text.h"

namespace corvel {

namespace {

constexpr int kMaxItemsPerView = 400;
constexpr qint64 kMaxRequestBytes = 4096;

Json rectOf(const QWidget* widget, QRect local) {
    const QPoint topLeft = widget->mapToGlobal(local.topLeft());
    const double ratio = widget->devicePixelRatioF();
    return Json::array({qRound(topLeft.x() * ratio), qRound(topLeft.y() * ratio), qRound(local.width() * ratio),
                        qRound(local.height() * ratio)});
}

int screenIndexOf(const QWidget* widget) {
    return int(QGuiApplication::screens().indexOf(widget->screen()));
}

QString plain(const QString& text) {
    return Qt::mightBeRichText(text) ? QTextDocumentFragment::fromHtml(text).toPlainText() : text;
}

// A password or PIN field: what it holds is never reported, only that it is masked.
bool masked(const QWidget* widget) {
    const auto* edit = qobject_cast<const QLineEdit*>(widget);
    return edit && edit->echoMode() != QLineEdit::Normal;
}

QString textOf(const QWidget* widget) {
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
        return button->text();
    }
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        return plain(label->text());
    }
    if (const auto* edit = qobject_cast<const QLineEdit*>(widget)) {
        return masked(widget) ? QString() : edit->text();
    }
    if (const auto* combo = qobject_cast<const QComboBox*>(widget)) {
        return combo->currentText();
    }
    if (const auto* edit = qobject_cast<const QPlainTextEdit*>(widget)) {
        return edit->toPlainText();
    }
    const QVariant text = widget->property("text");
    return text.canConvert<QString>() ? text.toString() : QString();
}

// What stands between a window's widgets and a click at a time: the popup or modal window that takes every click
// elsewhere, and the fades passing over the window.
struct ClickScene {
    const QWidget* popup = nullptr;
    const QWidget* modal = nullptr;
    QList<QRect> fades;  // global

    static ClickScene of(const QWidget* window) {
        ClickScene scene;
        scene.popup = QApplication::activePopupWidget();
        scene.modal = QApplication::activeModalWidget();
        for (const QWidget* child : window->findChildren<QWidget*>()) {
            if (child->property(AutomationProbe::kTransitionProperty).toBool() && child->isVisible()) {
                scene.fades.append(QRect(child->mapToGlobal(QPoint(0, 0)), child->size()));
            }
        }
        return scene;
    }
};

// The widget that a click aimed at widget reaches: itself, or its nearest ancestor that does not let clicks through.
const QWidget* clickReceiver(const QWidget* widget) {
    while (widget && !widget->isWindow() && widget->testAttribute(Qt::WA_TransparentForMouseEvents)) {
        widget = widget->parentWidget();
    }
    return widget;
}

// A navigator lets input through only to its top route, and to none while its cover (the lock screen) is up; the
// lock screen's own navigator sits inside the window's.
bool navigatorsLetThrough(const QWidget* widget) {
    for (const QWidget* w = widget->parentWidget(); w; w = w->parentWidget()) {
        if (const auto* navigator = qobject_cast<const Navigator*>(w)) {
            const Route* route = navigator->routeOf(widget);
            if (route && !navigator->hasInput(route)) {
                return false;
            }
        }
    }
    return true;
}

// Whether a click at local (in widget's coordinates) would reach widget now.
bool takesClickAt(const QWidget* widget, QPoint local, const ClickScene& scene) {
    if (!widget->isEnabled() || !widget->isVisible()) {
        return false;
    }
    const QWidget* window = widget->window();
    if (scene.popup && scene.popup != window) {
        return false;
    }
    if (scene.modal && scene.modal != window && !scene.modal->isAncestorOf(window)) {
        return false;
    }
    const QPoint global = widget->mapToGlobal(local);
    for (const QRect& fade : scene.fades) {
        if (fade.contains(global)) {
            return false;
        }
    }
    const QWidget* receiver = clickReceiver(widget);
    const QWidget* hit = window->childAt(window->mapFromGlobal(global));
    if (!hit) {
        hit = window;
    }
    return (hit == receiver || receiver->isAncestorOf(hit)) && navigatorsLetThrough(receiver);
}

// The part of the widget that its ancestors do not clip away (a widget scrolled out of its area has none).
QRect unclippedPart(const QWidget* widget) {
    QRect part = widget->rect();
    QPoint offset;
    for (const QWidget* w = widget; w && !w->isWindow(); w = w->parentWidget()) {
        offset += w->pos();
        part = part.intersected(w->parentWidget()->rect().translated(-offset));
    }
    return part;
}

Json itemsOf(const QAbstractItemView* view, const ClickScene& scene) {
    Json items = Json::array();
    const QAbstractItemModel* model = view->model();
    if (!model) {
        return items;
    }
    const QRect visible = view->viewport()->rect();
    // What of the viewport its ancestors leave on screen: an item is whole when all of it is there.
    const QRect open = unclippedPart(view->viewport());
    const int rows = model->rowCount(view->rootIndex());
    const int columns = model->columnCount(view->rootIndex());
    for (int row = 0; row < rows && items.size() < kMaxItemsPerView; ++row) {
        for (int column = 0; column < columns; ++column) {
            const QModelIndex index = model->index(row, column, view->rootIndex());
            const QRect rect = view->visualRect(index);
            if (!rect.isValid() || !rect.intersects(visible)) {
                continue;
            }
            const QRect shown = rect.intersected(visible);
            // A row its delegate paints from roles of its own (a cart line) is told by what it reads aloud.
            QString text = index.data(Qt::DisplayRole).toString();
            if (text.isEmpty()) {
                text = index.data(Qt::AccessibleTextRole).toString();
            }
            items.push_back(
                Json{{"row", row},
                     {"column", column},
                     {"text", text.toStdString()},
                     {"rect", rectOf(view->viewport(), shown)},
                     {"whole", open.contains(rect)},
                     {"selected", view->selectionModel() != nullptr && view->selectionModel()->isSelected(index)},
                     {"clickable", takesClickAt(view->viewport(), shown.center(), scene)}});
        }
    }
    return items;
}

Json tabsOf(const QTabBar* bar, const ClickScene& scene) {
    Json tabs = Json::array();
    for (int i = 0; i < bar->count(); ++i) {
        tabs.push_back(Json{{"text", bar->tabText(i).toStdString()},
                            {"current", i == bar->currentIndex()},
                            {"rect", rectOf(bar, bar->tabRect(i))},
                            {"clickable", bar->isTabEnabled(i) && takesClickAt(bar, bar->tabRect(i).center(), scene)}});
    }
    return tabs;
}

// Whether what the ancestors clip away is only what a scroll area can bring into view: its bar is on in the
// direction of the cut and has somewhere to go. A key half under the edge of a scrolling column is reached by
// scrolling; one under a fixed edge is not.
bool wholeByScrolling(const QWidget* widget) {
    // What must be seen, in the coordinates of each ancestor in turn: a scrolling viewport stands for any part of
    // its content that it is large enough to show.
    QRect needed = widget->geometry();
    for (const QWidget* parent = widget->parentWidget(); parent; parent = parent->parentWidget()) {
        const auto* area = qobject_cast<const QAbstractScrollArea*>(parent->parentWidget());
        if (area && area->viewport() == parent) {
            const auto scrolls = [](Qt::ScrollBarPolicy policy, const QScrollBar* bar) {
                return policy != Qt::ScrollBarAlwaysOff && bar->maximum() > bar->minimum();
            };
            const QRect view = parent->rect();
            if (scrolls(area->horizontalScrollBarPolicy(), area->horizontalScrollBar()) &&
                needed.width() <= view.width()) {
                needed.setLeft(view.left());
                needed.setWidth(view.width());
            }
            if (scrolls(area->verticalScrollBarPolicy(), area->verticalScrollBar()) &&
                needed.height() <= view.height()) {
                needed.setTop(view.top());
                needed.setHeight(view.height());
            }
        }
        if (!parent->rect().contains(needed)) {
            return false;
        }
        if (parent->isWindow()) {
            return true;
        }
        needed.translate(parent->pos());
    }
    return true;
}

Json actionsOf(const QMenu* menu, const ClickScene& scene) {
    Json actions = Json::array();
    for (QAction* action : menu->actions()) {
        if (action->isVisible() && !action->isSeparator()) {
            const QRect rect = menu->actionGeometry(action);
            actions.push_back(Json{{"text", action->text().toStdString()},
                                   {"enabled", action->isEnabled()},
                                   {"rect", rectOf(menu, rect)},
                                   {"clickable", action->isEnabled() && takesClickAt(menu, rect.center(), scene)}});
        }
    }
    return actions;
}

void collect(const QWidget* widget, int windowIndex, const ClickScene& scene, Json& out) {
    const QRect part = unclippedPart(widget);
    Json entry{{"window", windowIndex},
               {"class", widget->metaObject()->className()},
               {"name", widget->objectName().toStdString()},
               {"text", textOf(widget).toStdString()},
               {"accessible", widget->accessibleName().toStdString()},
               {"rect", rectOf(widget, widget->rect())},
               {"visible_rect", part.isEmpty() ? Json::array({0, 0, 0, 0}) : rectOf(widget, part)},
               {"enabled", widget->isEnabled()},
               {"clickable", !part.isEmpty() && takesClickAt(widget, part.center(), scene)},
               {"focus", widget->hasFocus()}};
    if (masked(widget)) {
        entry["masked"] = true;
    }
    if (part != widget->rect() && wholeByScrolling(widget)) {
        entry["scrolls_into_view"] = true;
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget); button && button->isCheckable()) {
        entry["checked"] = button->isChecked();
    }
    if (const auto* view = qobject_cast<const QAbstractItemView*>(widget)) {
        entry["items"] = itemsOf(view, scene);
    }
    // What a closed drop-down offers: a driver waits for an entry before it opens the list.
    if (const auto* combo = qobject_cast<const QComboBox*>(widget)) {
        Json choices = Json::array();
        for (int i = 0; i < combo->count(); ++i) {
            choices.push_back(combo->itemText(i).toStdString());
        }
        entry["choices"] = choices;
    }
    if (const auto* bar = qobject_cast<const QTabBar*>(widget)) {
        entry["tabs"] = tabsOf(bar, scene);
    }
    if (const auto* menu = qobject_cast<const QMenu*>(widget)) {
        entry["items"] = actionsOf(menu, scene);
    }
    out.push_back(std::move(entry));
    for (const QObject* child : widget->children()) {
        const auto* childWidget = qobject_cast<const QWidget*>(child);
        if (childWidget && !childWidget->isWindow() && childWidget->isVisible()) {
            collect(childWidget, windowIndex, scene, out);
        }
    }
}

QList<QWidget*> visibleWindows() {
    QList<QWidget*> windows;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible()) {
            windows.append(widget);
        }
    }
    return windows;
}

}  // namespace

AutomationProbe* AutomationProbe::startFromEnvironment(const QString& role, QObject* parent) {
    const QString folder = qEnvironmentVariable(kFolderVariable);
    if (folder.isEmpty()) {
        return nullptr;
    }
    const QString path = QDir(folder).filePath(role + QStringLiteral(".sock"));
    QFile::remove(path);
    auto* server = new QLocalServer();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(path)) {
        qWarning("Automation probe: cannot listen on %s: %s", qPrintable(path), qPrintable(server->errorString()));
        delete server;
        return nullptr;
    }
    return new AutomationProbe(server, parent);
}

AutomationProbe::AutomationProbe(QLocalServer* server, QObject* parent) : QObject(parent) {
    server->setParent(this);
    connect(server, &QLocalServer::newConnection, this, [this, server] {
        while (QLocalSocket* socket = server->nextPendingConnection()) {
            serve(socket);
        }
    });
}

void AutomationProbe::serve(QLocalSocket* socket) {
    socket->setParent(this);
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    // A request is one short word: the buffer is capped, and a line that fills it without ending drops the peer.
    socket->setReadBufferSize(kMaxRequestBytes);
    connect(socket, &QLocalSocket::readyRead, socket, [socket] {
        if (!socket->canReadLine() && socket->bytesAvailable() >= kMaxRequestBytes) {
            socket->abort();
            return;
        }
        while (socket->canReadLine()) {
            const QString request = QString::fromUtf8(socket->readLine()).trimmed();
            socket->write(QByteArray::fromStdString(answer(request).dump()) + '\n');
        }
    });
}

Json AutomationProbe::answer(const QString& request) {
    if (request == QLatin1String("windows")) {
        return windows();
    }
    if (request == QLatin1String("widgets")) {
        return widgets();
    }
    if (request == QLatin1String("fit")) {
        return fit();
    }
    return Json{{"error", "unknown request"}};
}

Json AutomationProbe::windows() {
    Json out = Json::array();
    const QWidget* focus = QApplication::focusWidget();
    for (const QWidget* window : visibleWindows()) {
        out.push_back(Json{{"class", window->metaObject()->className()},
                           {"name", window->objectName().toStdString()},
                           {"title", window->windowTitle().toStdString()},
                           {"rect", rectOf(window, window->rect())},
                           {"screen", screenIndexOf(window)},
                           {"active", window->isActiveWindow()},
                           {"full_screen", window->isFullScreen()},
                           {"right_to_left", window->layoutDirection() == Qt::RightToLeft},
                           {"focus", focus && window->isAncestorOf(focus) ? focus->metaObject()->className() : ""}});
    }
    return Json{{"windows", out}, {"right_to_left", QGuiApplication::layoutDirection() == Qt::RightToLeft}};
}

Json AutomationProbe::widgets() {
    Json out = Json::array();
    const QList<QWidget*> windows = visibleWindows();
    for (int i = 0; i < windows.size(); ++i) {
        collect(windows[i], i, ClickScene::of(windows[i]), out);
    }
    return Json{{"widgets", out}};
}

Json AutomationProbe::fit() {
    Json cuts = Json::array();
    Json overlaps = Json::array();
    const QList<QWidget*> windows = visibleWindows();
    for (int i = 0; i < windows.size(); ++i) {
        QWidget* window = windows[i];
        // What a widget paints itself is known only while it paints: the window is drawn once more, into a
        // picture thrown away, with a log of its painted texts kept for that drawing only.
        PaintedText* log = PaintedText::logOn(window);
        log->clear();
        window->grab();
        std::vector<TextFit::Cut> found = TextFit::check(*window);
        for (TextFit::Cut& fault : SightCheck::check(*window)) {
            found.push_back(std::move(fault));
        }
        for (const TextFit::Cut& cut : found) {
            cuts.push_back(Json{{"window", i},
                                {"widget", cut.widget.toStdString()},
                                {"text", cut.text.toStdString()},
                                {"why", cut.why.toStdString()}});
        }
        delete log;
        for (const LayoutOverlap::Overlap& overlap : LayoutOverlap::check(*window)) {
            overlaps.push_back(Json{{"window", i},
                                    {"first", overlap.first.toStdString()},
                                    {"second", overlap.second.toStdString()},
                                    {"rect", rectOf(window, overlap.common)}});
        }
    }
    return Json{{"cuts", cuts}, {"overlaps", overlaps}};
}

}  // namespace corvel
