#include "ui/automation/automation_probe.h"

#include <gtest/gtest.h>

#include "core/json_text.h"
#include "support/run_task.h"
#include "ui/controls/navigator.h"
#include "ui/controls/painted_text.h"
#include "ui/controls/toast_host.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocalSocket>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <algorithm>
#include <set>

namespace corvel {
namespace {

const Json* widgetWithText(const Json& answer, const std::string& text) {
    for (const Json& widget : answer["widgets"]) {
        if (widget["text"] == text) {
            return &widget;
        }
    }
    return nullptr;
}

// What a driver aims at: a widget scrolled out of its area has nothing left on screen to click.
TEST(AutomationProbe, WidgetsWithTheirTextsAndTheirPartLeftOnScreen) {
    QWidget window;
    window.resize(300, 200);
    auto* area = new QScrollArea(&window);
    area->setGeometry(0, 0, 300, 200);
    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->addWidget(new QLabel(QStringLiteral("Top")));
    column->addSpacing(1000);
    column->addWidget(new QPushButton(QStringLiteral("Far below")));
    area->setWidget(content);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    const Json answer = AutomationProbe::widgets();
    const Json* top = widgetWithText(answer, "Top");
    const Json* below = widgetWithText(answer, "Far below");
    ASSERT_TRUE(top && below) << answer.dump(1);
    EXPECT_GT((*top)["visible_rect"][2].get<int>(), 0);
    EXPECT_EQ((*below)["visible_rect"], Json::array({0, 0, 0, 0}));
    EXPECT_EQ((*below)["class"], "QPushButton");
    EXPECT_EQ(AutomationProbe::answer(QStringLiteral("move the mouse"))["error"], "unknown request");
}

// A key half under the edge of a column that scrolls is reached by scrolling; half under an edge that cannot
// scroll, it is cut for good.
TEST(AutomationProbe, SaysWhetherAWidgetHalfOutOfSightScrollsIntoView) {
    for (const Qt::ScrollBarPolicy policy : {Qt::ScrollBarAsNeeded, Qt::ScrollBarAlwaysOff}) {
        QWidget window;
        window.resize(300, 200);
        auto* area = new QScrollArea(&window);
        area->setGeometry(0, 0, 300, 200);
        area->setWidgetResizable(true);
        area->setVerticalScrollBarPolicy(policy);
        auto* content = new QWidget();
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addSpacing(170);
        auto* key = new QPushButton(QStringLiteral("Half"));
        key->setFixedHeight(60);
        column->addWidget(key);
        column->addSpacing(200);
        area->setWidget(content);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

        const Json answer = AutomationProbe::widgets();
        const Json* half = widgetWithText(answer, "Half");
        ASSERT_TRUE(half) << answer.dump(1);
        EXPECT_NE((*half)["visible_rect"], (*half)["rect"]);
        EXPECT_EQ(half->value("scrolls_into_view", false), policy == Qt::ScrollBarAsNeeded);
    }
}

// A list says which of its rows are shown whole: a row under the edge of its viewport, or under the edge of a
// parent that cuts the list itself, is only partly in sight.
TEST(AutomationProbe, SaysWhichRowsOfAListAreShownWhole) {
    QWidget window;
    window.resize(300, 300);
    auto* holder = new QWidget(&window);
    holder->setGeometry(0, 0, 300, 150);
    auto* list = new QListWidget(holder);
    list->setFrameShape(QFrame::NoFrame);
    list->setGeometry(0, 0, 300, 230);
    for (int i = 0; i < 8; ++i) {
        auto* item = new QListWidgetItem(QStringLiteral("Row %1").arg(i), list);
        item->setSizeHint(QSize(280, 50));
    }
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    const Json answer = AutomationProbe::widgets();
    const auto shown = std::find_if(answer["widgets"].begin(), answer["widgets"].end(),
                                    [](const Json& w) { return w["class"] == "QListWidget"; });
    ASSERT_NE(shown, answer["widgets"].end());
    // Rows of 50: the viewport (230) shows four whole and a fifth in part; the holder (150) cuts the list after
    // the third.
    std::vector<bool> whole;
    for (const Json& item : (*shown)["items"]) {
        whole.push_back(item.value("whole", false));
    }
    EXPECT_EQ(whole, std::vector<bool>({true, true, true, false, false})) << shown->dump(1);
}

// A widget that paints its own text, in a box too small for it: only the painter knows that box.
class PaintedPrice : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        PaintedText::draw(painter, QRectF(0, 0, 20, height()), Qt::AlignLeft, QStringLiteral("1 234,50 DH"));
    }
};

// In the real window, what the screen check of the drawn fixtures finds: a key under an edge that cannot scroll,
// a text wider than its button, a painted figure past its box, two controls on each other. A text scrolled out of
// a column that scrolls is no fault. The list says which of its rows is selected.
TEST(AutomationProbe, FitListsTheTextsNotWholeAndTheControlsOverEachOther) {
    QWidget window;
    window.resize(400, 300);
    auto* column = new QWidget(&window);
    column->setObjectName(QStringLiteral("column"));
    column->setGeometry(0, 0, 200, 100);
    auto* cut = new QPushButton(QStringLiteral("9"), column);
    cut->setObjectName(QStringLiteral("key_9"));
    cut->setGeometry(150, 0, 100, 40);
    auto* narrow = new QPushButton(QStringLiteral("Montant exact et bien plus"), column);
    narrow->setObjectName(QStringLiteral("exact"));
    narrow->setGeometry(0, 50, 40, 40);
    auto* price = new PaintedPrice(&window);
    price->setObjectName(QStringLiteral("price"));
    price->setGeometry(0, 110, 200, 30);
    auto* one = new QPushButton(QStringLiteral("One"), &window);
    one->setObjectName(QStringLiteral("one"));
    one->setGeometry(0, 150, 100, 40);
    auto* other = new QPushButton(QStringLiteral("Other"), &window);
    other->setObjectName(QStringLiteral("other"));
    other->setGeometry(50, 150, 100, 40);
    auto* area = new QScrollArea(&window);
    area->setGeometry(210, 0, 190, 100);
    auto* content = new QWidget();
    auto* rows = new QVBoxLayout(content);
    rows->addSpacing(300);
    rows->addWidget(new QPushButton(QStringLiteral("Far below")));
    area->setWidget(content);
    auto* list = new QListWidget(&window);
    list->setGeometry(210, 200, 190, 100);
    list->addItems({QStringLiteral("First"), QStringLiteral("Second")});
    list->setCurrentRow(1);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    const Json answer = AutomationProbe::answer(QStringLiteral("fit"));
    std::set<std::string> cutWidgets;
    for (const Json& entry : answer["cuts"]) {
        cutWidgets.insert(entry["widget"].get<std::string>());
        EXPECT_FALSE(entry["why"].get<std::string>().empty()) << entry.dump();
    }
    EXPECT_EQ(cutWidgets, (std::set<std::string>{"column/key_9", "column/exact", "price (painted)"})) << answer.dump(1);
    ASSERT_EQ(answer["overlaps"].size(), 1u) << answer.dump(1);
    EXPECT_EQ(answer["overlaps"][0]["first"], "one");
    EXPECT_EQ(answer["overlaps"][0]["second"], "other");
    // The drawing for the check leaves no log behind: the program's own painting reports nothing.
    EXPECT_EQ(window.findChild<PaintedText*>(), nullptr);

    const Json widgets = AutomationProbe::widgets()["widgets"];
    const auto shown =
        std::find_if(widgets.begin(), widgets.end(), [](const Json& w) { return w["class"] == "QListWidget"; });
    ASSERT_NE(shown, widgets.end());
    EXPECT_FALSE((*shown)["items"].at(0).value("selected", true));
    EXPECT_TRUE((*shown)["items"].at(1).value("selected", false));
}

// A notice over what a page keeps clear of notices is an overlap to the probe, enabled or not: a disabled key in a
// row of keys, a chip of the header, a row of a list that is not the selected one. Over a disabled key or an
// unselected row it passed for a caption.
TEST(AutomationProbe, FitTellsANoticeOverWhatThePageKeepsClearOfNotices) {
    QWidget window;
    window.resize(400, 300);
    auto* keys = new QWidget(&window);
    keys->setObjectName(QStringLiteral("keys"));
    keys->setProperty(ToastHost::kKeptClearProperty, true);
    keys->setGeometry(0, 200, 400, 60);
    auto* pay = new QPushButton(QStringLiteral("Pay"), keys);
    pay->setObjectName(QStringLiteral("pay"));
    pay->setGeometry(0, 0, 180, 60);
    pay->setEnabled(false);
    auto* chip = new QLabel(QStringLiteral("Yasmine"), &window);
    chip->setObjectName(QStringLiteral("chip"));
    chip->setProperty(ToastHost::kKeptClearProperty, true);
    chip->setGeometry(300, 0, 100, 30);
    auto* list = new QListWidget(&window);
    list->setObjectName(QStringLiteral("lines"));
    list->setProperty(ToastHost::kKeptClearProperty, true);
    list->setGeometry(0, 0, 280, 190);
    list->addItems({QStringLiteral("First"), QStringLiteral("Second"), QStringLiteral("Third")});
    list->setCurrentRow(2);
    auto* caption = new QLabel(QStringLiteral("A caption"), &window);
    caption->setObjectName(QStringLiteral("caption"));
    caption->setGeometry(290, 100, 110, 30);
    // A notice over the first row, the chip, the caption and the disabled key.
    auto* toast = new QFrame(&window);
    toast->setObjectName(QStringLiteral("toast"));
    auto* text = new QLabel(QStringLiteral("Commande reprise"), toast);
    text->setGeometry(0, 0, 100, 20);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QRect firstRow = list->visualItemRect(list->item(0)).translated(list->viewport()->mapTo(&window, QPoint()));
    const struct {
        const char* over;
        QRect bar;
    } cases[] = {
        {"lines", QRect(firstRow.topLeft(), QSize(200, firstRow.height()))},
        {"chip", QRect(250, 0, 120, 24)},
        {"keys", QRect(20, 210, 120, 40)},
        {nullptr, QRect(290, 100, 110, 30)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.over ? c.over : "the caption");
        toast->setGeometry(c.bar);
        toast->raise();
        QApplication::processEvents();
        const Json answer = AutomationProbe::answer(QStringLiteral("fit"));
        std::set<std::string> covered;
        for (const Json& overlap : answer["overlaps"]) {
            const std::string first = overlap["first"].get<std::string>();
            const std::string second = overlap["second"].get<std::string>();
            if (first.rfind("toast", 0) == 0) {
                covered.insert(second);
            } else if (second.rfind("toast", 0) == 0) {
                covered.insert(first);
            }
        }
        if (c.over == nullptr) {
            EXPECT_TRUE(covered.empty()) << answer.dump(1);
            continue;
        }
        EXPECT_TRUE(std::any_of(covered.begin(), covered.end(),
                                [&](const std::string& name) { return name.rfind(c.over, 0) == 0; }))
            << answer.dump(1);
    }
}

bool clickable(const std::string& text) {
    QApplication::processEvents();
    const Json answer = AutomationProbe::widgets();
    const Json* widget = widgetWithText(answer, text);
    if (!widget) {
        ADD_FAILURE() << "no widget \"" << text << "\" in " << answer.dump(1);
        return false;
    }
    return widget->value("clickable", false);
}

// A driver clicks only what a click would reach: the till's screen stays on screen under the lock screen, a
// dialog's scrim, a popup menu or a fade, and a click there would land on what covers it.
TEST(AutomationProbe, SaysWhetherAClickWouldReachTheWidgetNow) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* nav = new Navigator(&window);
    layout->addWidget(nav);
    auto* page = new QWidget();
    auto* column = new QVBoxLayout(page);
    auto* pay = new QPushButton(QStringLiteral("Pay"), page);
    auto* off = new QPushButton(QStringLiteral("Off"), page);
    off->setEnabled(false);
    auto* row = new QPushButton(page);
    row->setMinimumHeight(60);
    auto* rowLabel = new QLabel(QStringLiteral("Order 00001"), row);
    rowLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(pay);
    column->addWidget(off);
    column->addWidget(row);
    nav->show(new Route(Route::Kind::Page, page));
    auto* cover = new QLabel(QStringLiteral("Locked"));
    cover->hide();
    nav->setCover(cover);
    window.resize(800, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    EXPECT_TRUE(clickable("Pay"));
    EXPECT_FALSE(clickable("Off"));
    // A label that lets clicks through to its row counts as the row.
    EXPECT_TRUE(clickable("Order 00001"));

    cover->show();
    EXPECT_FALSE(clickable("Pay"));
    EXPECT_TRUE(clickable("Locked"));
    cover->hide();
    EXPECT_TRUE(clickable("Pay"));

    auto* dialog = new Route(Route::Kind::Dialog, new QPushButton(QStringLiteral("Confirm")));
    auto answer = nav->push(dialog);
    EXPECT_FALSE(clickable("Pay"));
    EXPECT_TRUE(clickable("Confirm"));
    dialog->finish(QStringLiteral("done"));
    test::runTask(std::move(answer));
    EXPECT_TRUE(clickable("Pay"));

    QMenu menu;
    menu.addAction(QStringLiteral("Orders"));
    menu.popup(window.mapToGlobal(QPoint(10, 10)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    EXPECT_FALSE(clickable("Pay"));
    const Json widgets = AutomationProbe::widgets()["widgets"];
    const auto shown =
        std::find_if(widgets.begin(), widgets.end(), [](const Json& w) { return w["class"] == "QMenu"; });
    ASSERT_NE(shown, widgets.end());
    EXPECT_TRUE((*shown)["items"].at(0).value("clickable", false)) << shown->dump(1);
    menu.close();
    EXPECT_TRUE(clickable("Pay"));

    // A fade lets clicks through, but what shows under it is not yet what the cashier sees.
    auto* fade = new QWidget(&window);
    fade->setAttribute(Qt::WA_TransparentForMouseEvents);
    fade->setProperty(AutomationProbe::kTransitionProperty, true);
    fade->setGeometry(window.rect());
    fade->show();
    EXPECT_FALSE(clickable("Pay"));
    delete fade;
    EXPECT_TRUE(clickable("Pay"));

    // Any widget laid over another takes its clicks.
    auto* sheet = new QWidget(&window);
    sheet->setGeometry(window.rect());
    sheet->show();
    sheet->raise();
    EXPECT_FALSE(clickable("Pay"));
}

TEST(AutomationProbe, ListensOnlyWhenAskedAndAnswersALinePerRequest) {
    qunsetenv(AutomationProbe::kFolderVariable);
    EXPECT_EQ(AutomationProbe::startFromEnvironment(QStringLiteral("pos"), qApp), nullptr);

    QTemporaryDir folder;
    qputenv(AutomationProbe::kFolderVariable, folder.path().toUtf8());
    AutomationProbe* probe = AutomationProbe::startFromEnvironment(QStringLiteral("pos"), qApp);
    qunsetenv(AutomationProbe::kFolderVariable);
    ASSERT_NE(probe, nullptr);
    QLocalSocket socket;
    socket.connectToServer(folder.filePath(QStringLiteral("pos.sock")));
    ASSERT_TRUE(socket.waitForConnected(2000));
    socket.write("windows\n");
    QByteArray line;
    for (int i = 0; i < 50 && !line.endsWith('\n'); ++i) {
        QTest::qWait(20);
        line += socket.readAll();
    }
    const std::optional<Json> answer = JsonText::parse(line.trimmed().toStdString());
    ASSERT_TRUE(answer) << line.toStdString();
    EXPECT_TRUE(answer->contains("windows"));
    EXPECT_EQ(QFile::permissions(folder.filePath(QStringLiteral("pos.sock"))) &
                  (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup),
              QFile::Permissions());

    // A request line that never ends is cut at a few KB: the peer is dropped, nothing piles up.
    socket.write(QByteArray(1024 * 1024, 'w'));
    for (int i = 0; i < 100 && socket.state() == QLocalSocket::ConnectedState; ++i) {
        QTest::qWait(20);
    }
    EXPECT_EQ(socket.state(), QLocalSocket::UnconnectedState);
    delete probe;
}

TEST(AutomationProbe, MaskedFieldsAreReportedAsMaskedWithoutTheirText) {
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* password = new QLineEdit(QStringLiteral("s3cret-pass"));
    password->setEchoMode(QLineEdit::Password);
    password->setObjectName(QStringLiteral("password"));
    auto* pin = new QLineEdit(QStringLiteral("4321"));
    pin->setEchoMode(QLineEdit::NoEcho);
    pin->setObjectName(QStringLiteral("pin"));
    auto* login = new QLineEdit(QStringLiteral("cashier"));
    login->setObjectName(QStringLiteral("login"));
    column->addWidget(password);
    column->addWidget(pin);
    column->addWidget(login);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    const Json answer = AutomationProbe::widgets();
    const std::string text = answer.dump();
    EXPECT_EQ(text.find("s3cret-pass"), std::string::npos);
    EXPECT_EQ(text.find("4321"), std::string::npos);
    int masked = 0;
    for (const Json& widget : answer["widgets"]) {
        if (widget["name"] == "password" || widget["name"] == "pin") {
            EXPECT_EQ(widget.value("masked", false), true) << widget.dump();
            EXPECT_EQ(widget["text"], "");
            ++masked;
        }
        if (widget["name"] == "login") {
            EXPECT_EQ(widget["text"], "cashier");
            EXPECT_FALSE(widget.contains("masked"));
        }
    }
    EXPECT_EQ(masked, 2);
}

}  // namespace
}  // namespace corvel
