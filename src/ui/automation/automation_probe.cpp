#include "ui/automation/automation_probe.h"

#include <QAbstractButton>
#include <QAbstractItemView>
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
#include <QTabBar>
#include <QTextDocumentFragment>
#include <QWidget>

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

Json itemsOf(const QAbstractItemView* view) {
    Json items = Json::array();
    const QAbstractItemModel* model = view->model();
    if (!model) {
        return items;
    }
    const QRect visible = view->viewport()->rect();
    const int rows = model->rowCount(view->rootIndex());
    const int columns = model->columnCount(view->rootIndex());
    for (int row = 0; row < rows && items.size() < kMaxItemsPerView; ++row) {
        for (int column = 0; column < columns; ++column) {
            const QModelIndex index = model->index(row, column, view->rootIndex());
            const QRect rect = view->visualRect(index);
            if (!rect.isValid() || !rect.intersects(visible)) {
                continue;
            }
            items.push_back(Json{{"row", row},
                                 {"column", column},
                                 {"text", index.data(Qt::DisplayRole).toString().toStdString()},
                                 {"rect", rectOf(view->viewport(), rect.intersected(visible))}});
        }
    }
    return items;
}

Json tabsOf(const QTabBar* bar) {
    Json tabs = Json::array();
    for (int i = 0; i < bar->count(); ++i) {
        tabs.push_back(Json{{"text", bar->tabText(i).toStdString()},
                            {"current", i == bar->currentIndex()},
                            {"rect", rectOf(bar, bar->tabRect(i))}});
    }
    return tabs;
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

Json actionsOf(const QMenu* menu) {
    Json actions = Json::array();
    for (QAction* action : menu->actions()) {
        if (action->isVisible() && !action->isSeparator()) {
            actions.push_back(Json{{"text", action->text().toStdString()},
                                   {"enabled", action->isEnabled()},
                                   {"rect", rectOf(menu, menu->actionGeometry(action))}});
        }
    }
    return actions;
}

void collect(const QWidget* widget, int windowIndex, Json& out) {
    const QRect part = unclippedPart(widget);
    Json entry{{"window", windowIndex},
               {"class", widget->metaObject()->className()},
               {"name", widget->objectName().toStdString()},
               {"text", textOf(widget).toStdString()},
               {"accessible", widget->accessibleName().toStdString()},
               {"rect", rectOf(widget, widget->rect())},
               {"visible_rect", part.isEmpty() ? Json::array({0, 0, 0, 0}) : rectOf(widget, part)},
               {"enabled", widget->isEnabled()},
               {"focus", widget->hasFocus()}};
    if (masked(widget)) {
        entry["masked"] = true;
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget); button && button->isCheckable()) {
        entry["checked"] = button->isChecked();
    }
    if (const auto* view = qobject_cast<const QAbstractItemView*>(widget)) {
        entry["items"] = itemsOf(view);
    }
    if (const auto* bar = qobject_cast<const QTabBar*>(widget)) {
        entry["tabs"] = tabsOf(bar);
    }
    if (const auto* menu = qobject_cast<const QMenu*>(widget)) {
        entry["items"] = actionsOf(menu);
    }
    out.push_back(std::move(entry));
    for (const QObject* child : widget->children()) {
        const auto* childWidget = qobject_cast<const QWidget*>(child);
        if (childWidget && !childWidget->isWindow() && childWidget->isVisible()) {
            collect(childWidget, windowIndex, out);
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
        collect(windows[i], i, out);
    }
    return Json{{"widgets", out}};
}

}  // namespace corvel
