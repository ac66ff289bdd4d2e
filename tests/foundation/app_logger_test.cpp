#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "core/app_exception.h"
#include "core/app_logger.h"
#include "core/redactor.h"
#include "foundation/task_error.h"
#include "support/run_task.h"

namespace corvel {
namespace {

QDateTime local(int y, int mo, int d, int h, int mi, int s, int ms) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::LocalTime);
}

QStringList fileLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty()) {
        lines.removeLast();
    }
    return lines;
}

TEST(RedactorTest, MasksSecretsAndPersonalData) {
    struct Case {
        const char* input;
        const char* expected;
    };
    const Case cases[] = {
        // credential pairs: the key stays readable
        {"password=abc;x", "password=***;x"},
        {"login ok pwd: hunter2, next", "login ok pwd: ***, next"},
        {"monkey=5", "monkey=***"},
        {"PIN = 1234", "PIN = ***"},
        {"session_id=abc123; path=/", "session_id=***; path=/"},
        {"apikey=XYZ}", "apikey=***}"},
        {"token=\"\"", "token=***"},
        // JSON pairs, quoted values may hold spaces
        {"{\"password\": \"s3cr3t word\", \"login\": \"admin\"}", "{\"password\": ***, \"login\": \"admin\"}"},
        {"{'api_key':'k-1'}", "{'api_key':***}"},
        {"[\"secret\"=\"x\"]", "[\"secret\"=***]"},
        // authorisation schemes: the token never stays in clear
        {"Basic abc123", "Basic ***"},
        {"bearer eyJhbGciOi.J9-x_y~z+/=", "bearer ***"},
        {"Authorization: Bearer eyJhbGciOiJIUzI1NiJ9.e30.x", "Authorization: Bearer ***"},
        {"authorization=Basic dXNlcjpwYXNz", "authorization=Basic ***"},
        {"{\"Authorization\": \"Bearer abc\"}", "{\"Authorization\": ***}"},
        {"Authorization: Bearer", "Authorization: ***"},
        {"Authorization: Bearer Bearer eyJhbGciOi.e30.x", "Authorization: *** Bearer ***"},
        {"token=Basic Bearer abc", "token=*** Bearer ***"},
        // long hexadecimal strings: 32 to 64 digits between word boundaries
        {"commit 0123456789abcdef0123456789ABCDEF01234567 done", "commit *** done"},
        {"short 0123456789abcdef0123456789abcde", "short 0123456789abcdef0123456789abcde"},
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"},
        // e-mail addresses
        {"mail jean.dupont+pos@shop.example.ma now", "mail ***@*** now"},
        {"user@localhost", "user@localhost"},
        // telephone numbers: at least 9 characters from the first digit to the last
        {"+212 600 000 000", "***"},
        {"call 0612345678.", "call ***."},
        {"order 123456789", "order ***"},
        {"ref 12345678", "ref 12345678"},
        {"build 1.2.3 of 2026-12-13", "build 1.2.3 of 2026-12-13"},
        {"SO12345678901", "SO12345678901"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Redactor::redact(QString::fromUtf8(c.input)), QString::fromUtf8(c.expected)) << c.input;
    }
}

TEST(RedactorTest, MasksTextHoldingAHalfSurrogatePair) {
    // A text cut in the middle of an emoji still carries secrets before and after the cut.
    const QChar high(0xD83D);
    const QChar low(0xDE00);
    const QString text = QStringLiteral("password=abc ") + high + QStringLiteral(" mail user@shop.example.ma ") + low +
                         QStringLiteral(" call +212 600 000 000");
    EXPECT_EQ(Redactor::redact(text).toStdString(), "password=*** \uFFFD mail ***@*** \uFFFD call ***");
    // A whole pair is kept as it is.
    EXPECT_EQ(Redactor::redact(QStringLiteral("token=x ") + high + low).toStdString(), "token=*** \U0001F600");
}

class AppLoggerTest : public ::testing::Test {
protected:
    QString dayFile(const QString& day) const { return QDir(m_dir.path()).filePath(AppLogger::fileNameFor(day)); }

    QTemporaryDir m_dir;
    ManualClock m_clock{local(2026, 12, 13, 9, 5, 1, 250).toUTC()};
    AppLogger m_logger{m_dir.path(), 14, LogLevel::info, m_clock};
};

TEST_F(AppLoggerTest, WritesOneLinePerEntryWithPaddedLevels) {
    test::runTask(m_logger.init());
    m_logger.debug("not recorded");
    m_logger.info("started");
    m_logger.warning("slow answer");
    m_logger.error("Sync failed", AppException(ErrorCode::timeout, "read").toString());

    EXPECT_EQ(fileLines(dayFile("2026-12-13")), (QStringList{
                                                    "2026-12-13T09:05:01.250 INFO    started",
                                                    "2026-12-13T09:05:01.250 WARNING slow answer",
                                                    "2026-12-13T09:05:01.250 ERROR   Sync failed | "
                                                    "AppException(TIMEOUT: read)",
                                                }));
    const QList<LogEntry> recent = m_logger.recent();
    ASSERT_EQ(recent.size(), 3);
    EXPECT_EQ(recent[0].level(), LogLevel::info);
    EXPECT_EQ(logLevelText(recent[1].level()), "LogLevel.warning");
}

TEST_F(AppLoggerTest, MasksBeforeKeepingAndWriting) {
    m_logger.info("login with password=abc to user@shop.example.ma");
    const QString expected = "login with password=*** to ***@***";
    EXPECT_EQ(m_logger.recent().last().message(), expected);
    EXPECT_TRUE(fileLines(dayFile("2026-12-13")).last().endsWith(expected));
}

TEST_F(AppLoggerTest, KeepsTheLast500Entries) {
    for (int i = 1; i <= 501; ++i) {
        m_logger.info(QStringLiteral("entry %1").arg(i));
    }
    const QList<LogEntry> recent = m_logger.recent();
    ASSERT_EQ(recent.size(), 500);
    EXPECT_EQ(recent.first().message(), "entry 2");
    EXPECT_EQ(recent.last().message(), "entry 501");
    EXPECT_EQ(fileLines(dayFile("2026-12-13")).size(), 501);
}

TEST_F(AppLoggerTest, StartsANewFileWhenTheLocalDayChanges) {
    m_clock.setNowUtc(local(2026, 12, 13, 23, 59, 59, 999).toUTC());
    m_logger.info("last of the day");
    EXPECT_EQ(m_logger.openDay(), QString("2026-12-13"));
    m_clock.advanceMs(2);
    m_logger.info("first of the next");
    EXPECT_EQ(m_logger.openDay(), QString("2026-12-14"));

    EXPECT_EQ(fileLines(dayFile("2026-12-13")), QStringList{"2026-12-13T23:59:59.999 INFO    last of the day"});
    EXPECT_EQ(fileLines(dayFile("2026-12-14")), QStringList{"2026-12-14T00:00:00.001 INFO    first of the next"});
}

TEST_F(AppLoggerTest, AppendsToTheDayFileAfterARestart) {
    m_logger.info("before restart");
    AppLogger again(m_dir.path(), 14, LogLevel::info, m_clock);
    again.info("after restart");
    EXPECT_EQ(fileLines(dayFile("2026-12-13")).size(), 2);
    EXPECT_EQ(again.recent().size(), 1);
}

TEST_F(AppLoggerTest, ErrorKeepsTwelveStackLines) {
    QStringList stack;
    for (int i = 1; i <= 30; ++i) {
        stack << QStringLiteral("#%1 frame").arg(i);
    }
    m_logger.error("Print failed", "boom", stack.join('\n'));
    const QStringList lines = fileLines(dayFile("2026-12-13"));
    ASSERT_EQ(lines.size(), 13);
    EXPECT_EQ(lines[0], "2026-12-13T09:05:01.250 ERROR   Print failed | boom");
    EXPECT_EQ(lines[12], "#12 frame");

    m_logger.error("Plain", "just the error");
    EXPECT_TRUE(m_logger.recent().last().message().endsWith(" | just the error"));
}

TEST_F(AppLoggerTest, KeepsEntriesWhenTheFileCannotBeOpenedAndWritesOnceItCan) {
    const QString folder = QDir(m_dir.path()).filePath("later");
    AppLogger logger(folder, 14, LogLevel::info, m_clock);
    logger.info("no folder yet");
    EXPECT_EQ(logger.recent().size(), 1);
    EXPECT_FALSE(logger.openDay().has_value());

    ASSERT_TRUE(QDir().mkpath(folder));
    logger.info("folder is back");
    EXPECT_EQ(fileLines(QDir(folder).filePath(AppLogger::fileNameFor("2026-12-13"))),
              QStringList{"2026-12-13T09:05:01.250 INFO    folder is back"});
}

TEST(AppLoggerInitTest, DeletesOnlyOldLogFiles) {
    QTemporaryDir dir;
    const QString folder = QDir(dir.path()).filePath("logs");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QDateTime now = QDateTime::currentDateTime();
    auto make = [&](const QString& name, int ageDays) {
        QFile file(QDir(folder).filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x\n");
        file.close();
        EXPECT_TRUE(file.open(QIODevice::ReadWrite));
        EXPECT_TRUE(file.setFileTime(now.addDays(-ageDays), QFileDevice::FileModificationTime));
    };
    make("corvel-pos-old.log", 15);
    make("corvel-pos-recent.log", 13);
    make("notes.txt", 15);
    make("upper.LOG", 15);
    ASSERT_TRUE(QDir().mkpath(QDir(folder).filePath("archive.log")));
    ASSERT_TRUE(QFile::link(QDir(folder).filePath("notes.txt"), QDir(folder).filePath("link.log")));

    SystemClock clock;
    AppLogger logger(folder, 14, LogLevel::info, clock);
    test::runTask(logger.init());

    QStringList left = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    EXPECT_EQ(left, (QStringList{"archive.log", "corvel-pos-recent.log", "link.log", "notes.txt", "upper.LOG"}));
}

TEST(AppLoggerInitTest, CreatesTheFolderAndLogsToStandardErrorWhenItCannotBeUsed) {
    QTemporaryDir dir;
    SystemClock clock;
    const QString nested = QDir(dir.path()).filePath("a/b/logs");
    AppLogger logger(nested, 14, LogLevel::info, clock);
    test::runTask(logger.init());
    EXPECT_TRUE(QDir(nested).exists());

    const QString notAFolder = QDir(dir.path()).filePath("plain");
    QFile file(notAFolder);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // A file where the folder should be does not stop the start: the log goes to standard error, and says so.
    AppLogger broken(notAFolder, 14, LogLevel::info, clock);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(test::runForError(broken.init()).has_value());
    broken.info("still fine");
    const std::string written = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(broken.toStandardError());
    ASSERT_EQ(broken.recent().size(), 2);
    EXPECT_TRUE(broken.recent().front().message().contains(QStringLiteral("standard error")));
    EXPECT_NE(written.find("standard error"), std::string::npos) << written;
    EXPECT_NE(written.find("still fine"), std::string::npos) << written;
    EXPECT_EQ(QFileInfo(notAFolder).size(), 0) << "nothing written into the file in the folder's place";
    EXPECT_FALSE(logger.toStandardError());
}

}  // namespace
}  // namespace corvel
