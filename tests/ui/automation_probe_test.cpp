#include "ui/automation/automation_probe.h"

#include <gtest/gtest.h>

#include "core/json_text.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLocalSocket>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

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
