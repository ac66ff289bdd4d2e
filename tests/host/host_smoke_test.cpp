// corvel_pos as a process: the host loads the application library from its own folder, the log opens with the
// banner, the connection screen comes up on an empty support folder, and the process ends cleanly when asked.

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include "fake_odoo_fixture.h"

namespace corvel::test {
namespace {

// Joins the log files in name order. A folder that does not exist yet gives an empty text, so this
// can be called before the program has written anything.
QString readLog(const QString& supportDir) {
    const QDir logs(QDir(supportDir).filePath(QStringLiteral("logs")));
    QString all;
    for (const QString& name : logs.entryList({QStringLiteral("*.log")}, QDir::Files, QDir::Name)) {
        QFile file(logs.filePath(name));
        if (file.open(QIODevice::ReadOnly)) {
            all += QString::fromUtf8(file.readAll());
        }
    }
    return all;
}

// Reads the log again on each round until the fragment appears. It gives up when the process has
// ended or the time is over, and both return false, so callers print the log or the output to tell
// them apart.
bool waitForLog(const QString& supportDir, const QString& fragment, QProcess& process, int ms = 30000) {
    const QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        if (readLog(supportDir).contains(fragment)) {
            return true;
        }
        if (process.state() == QProcess::NotRunning) {
            return false;
        }
        // Serves as the pause between two reads, at most 50 ms, and lets QProcess notice new
        // output and the end of the process, as no event loop runs here.
        process.waitForReadyRead(50);
    }
    return false;
}

// Keeps the environment of the test run and sets four values on top: a Qt platform that needs no
// display, the support folder, and the domain and certificate file for the fake server.
QProcessEnvironment environment(const QString& supportDir) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("CORVEL_SUPPORT_DIR"), supportDir);
    env.insert(QStringLiteral("CORVEL_ALLOWED_DOMAIN"), QStringLiteral("localhost"));
    env.insert(QStringLiteral("CORVEL_CA_FILE"), FakeOdoo::caFile());
    return env;
}

TEST(HostSmokeTest, StartsOnTheConnectionScreenAndEndsWithZeroWhenAskedToQuit) {
    FakeOdooOptions options;
    options.size = 20;
    FakeOdoo odoo(options);
    odoo.start();
    QTemporaryDir support;
    QTemporaryDir elsewhere;  // the library is found beside the program, not in the working folder
    QProcess pos;
    pos.setProcessEnvironment(environment(support.path()));
    pos.setWorkingDirectory(elsewhere.path());
    // Error output joins the normal output, so the failure messages below show both.
    pos.setProcessChannelMode(QProcess::MergedChannels);
    pos.start(QStringLiteral(CORVEL_POS_EXECUTABLE), {});
    ASSERT_TRUE(pos.waitForStarted());

    ASSERT_TRUE(waitForLog(support.path(), QStringLiteral("Screen shown: AppPhase.connect"), pos))
        << readLog(support.path()).toStdString() << pos.readAll().toStdString();
    const QString log = readLog(support.path());
    const QString firstLine = log.section(QLatin1Char('\n'), 0, 0);
    EXPECT_TRUE(firstLine.contains(QStringLiteral(" INFO    Corvel POS 1.17.0 starting ("))) << firstLine.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral(" ERROR "))) << log.toStdString();

    pos.terminate();
    ASSERT_TRUE(pos.waitForFinished(15000));
    // terminate() sends SIGTERM on Linux. A process killed by the signal would be reported as
    // CrashExit, so a normal exit shows that the program handled it and shut down by itself.
    EXPECT_EQ(pos.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(pos.exitCode(), 0) << pos.readAll().toStdString();
}

TEST(HostSmokeTest, DatabaseThatCannotOpenIsShownAndEndsWithOne) {
    QTemporaryDir support;
    ASSERT_TRUE(QDir(support.path()).mkpath(QStringLiteral("corvel_pos.db")));  // a folder where the file goes
    QProcess pos;
    pos.setProcessEnvironment(environment(support.path()));
    pos.setProcessChannelMode(QProcess::MergedChannels);
    pos.start(QStringLiteral(CORVEL_POS_EXECUTABLE), {});
    ASSERT_TRUE(pos.waitForStarted());
    // Output is gathered across reads, because readAll() hands over each byte once and the message
    // may arrive in pieces.
    QByteArray output;
    const QDeadlineTimer deadline(30000);
    // Three ways out: the message came, the process ended, or the time is over. The check after
    // the loop accepts just the first.
    while (!output.contains("could not open its database") && pos.state() == QProcess::Running &&
           !deadline.hasExpired()) {
        pos.waitForReadyRead(50);
        output += pos.readAll();
    }
    ASSERT_TRUE(output.contains("could not open its database")) << output.toStdString();
    EXPECT_EQ(pos.state(), QProcess::Running) << "the message box waits for the user";
    EXPECT_TRUE(readLog(support.path()).contains(QStringLiteral("ERROR   Unhandled error")));
    pos.terminate();
    ASSERT_TRUE(pos.waitForFinished(15000));
    EXPECT_EQ(pos.exitStatus(), QProcess::NormalExit);
    // The failure still decides the exit code: ending on request gives 0 in the first test, but 1
    // here.
    EXPECT_EQ(pos.exitCode(), 1);
}

TEST(HostSmokeTest, MissingApplicationLibraryEndsWithOne) {
    QTemporaryDir lonely;
    // Only the executable is copied, so the folder beside it holds no application library.
    const QString copy = QDir(lonely.path()).filePath(QStringLiteral("corvel_pos"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(CORVEL_POS_EXECUTABLE), copy));
    // The copy needs the execute permission of the original to be started.
    QFile::setPermissions(copy, QFileInfo(QStringLiteral(CORVEL_POS_EXECUTABLE)).permissions());
    QProcess pos;
    pos.setProcessEnvironment(environment(lonely.path()));
    pos.setProcessChannelMode(QProcess::MergedChannels);
    pos.start(copy, {});
    ASSERT_TRUE(pos.waitForFinished(15000));
    EXPECT_EQ(pos.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(pos.exitCode(), 1);
    EXPECT_TRUE(pos.readAll().contains("application library"));
}

TEST(HostSmokeTest, AProgramThatCannotFindItsOwnFileEndsWithoutLookingInTheWorkingFolder) {
    // The program runs from a file deleted under it (as an upgrade does), named by a bare argv[0], from a working
    // folder where a library is planted in data/app.so.
    QTemporaryDir installed;
    const QString copy = QDir(installed.path()).filePath(QStringLiteral("corvel_pos"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(CORVEL_POS_EXECUTABLE), copy));
    QFile::setPermissions(copy, QFileInfo(QStringLiteral(CORVEL_POS_EXECUTABLE)).permissions());
    QProcess pos;
    QProcessEnvironment env = environment(installed.path());
    pos.setProcessEnvironment(env);
    pos.setWorkingDirectory(QStringLiteral(CORVEL_PLANTED_FOLDER));
    // The path of the copy arrives as $1, since the word bash fills $0. Descriptor 9 keeps the
    // file open while its name is removed, and exec then runs it through that descriptor under the
    // name corvel_pos without a folder. As exec replaces the shell, the exit code below is the
    // program's own.
    pos.start(QStringLiteral("/bin/bash"),
              {QStringLiteral("-c"), QStringLiteral("exec 9<\"$1\" && rm \"$1\" && exec -a corvel_pos /proc/self/fd/9"),
               QStringLiteral("bash"), copy});
    ASSERT_TRUE(pos.waitForFinished(15000));
    // The channels stay separate here: the planted library prints to standard output, while the
    // expected message goes to standard error.
    const QByteArray out = pos.readAllStandardOutput();
    const QByteArray err = pos.readAllStandardError();
    EXPECT_FALSE(out.contains("planted library ran")) << out.toStdString();
    EXPECT_EQ(pos.exitStatus(), QProcess::NormalExit);
    EXPECT_NE(pos.exitCode(), 0);
    EXPECT_TRUE(err.contains("cannot find its own file")) << err.toStdString();
}

TEST(HostSmokeTest, TheHugePageRestartKeepsTheProgramsName) {
    QFile thp(QStringLiteral("/sys/kernel/mm/transparent_hugepage/enabled"));
    const QByteArray mode = thp.open(QIODevice::ReadOnly) ? thp.readAll() : QByteArray();
    // The kernel puts the active mode in brackets, as in always [madvise] never. A file that
    // cannot be read leaves the text empty and skips the test too.
    if (!mode.contains("[madvise]") && !mode.contains("[always]")) {
        GTEST_SKIP() << "the system offers no huge pages on request: the program does not start again";
    }
    QTemporaryDir support;
    QProcess pos;
    QProcessEnvironment env = environment(support.path());
    // Removed so that finding it later proves that the program set it and did not inherit it.
    env.remove(QStringLiteral("GLIBC_TUNABLES"));
    pos.setProcessEnvironment(env);
    pos.setProcessChannelMode(QProcess::MergedChannels);
    pos.start(QStringLiteral(CORVEL_POS_EXECUTABLE), {});
    ASSERT_TRUE(pos.waitForStarted());
    ASSERT_TRUE(waitForLog(support.path(), QStringLiteral("Screen shown: AppPhase.connect"), pos))
        << pos.readAll().toStdString();
    // The process number is still the one that was started, so the restart has to replace the
    // process with exec and not start a child.
    const QString proc = QStringLiteral("/proc/") + QString::number(pos.processId());
    auto read = [&proc](const char* name) {
        QFile file(proc + QLatin1Char('/') + QLatin1String(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    // It did start again, with the wish for huge pages.
    EXPECT_TRUE(read("environ").contains("GLIBC_TUNABLES=glibc.malloc.hugetlb=1"));
    // The kernel takes this name from the file given to exec, so a restart through a link such as
    // /proc/self/exe would show up here as exe.
    EXPECT_EQ(read("comm"), QByteArray("corvel_pos\n"));
    // Arguments are separated by zero bytes; the first one must still be the path the program was
    // started with.
    EXPECT_EQ(read("cmdline").split('\0').value(0), QByteArray(CORVEL_POS_EXECUTABLE));
    // One application library, loaded once, from beside the program.
    const QList<QByteArray> maps = read("maps").split('\n');
    QSet<QByteArray> libraries;
    // A library has one line for each mapped segment, so the paths go into a set: several lines
    // with one path count once, a second copy elsewhere would count as two.
    for (const QByteArray& line : maps) {
        if (line.endsWith("/app.so")) {
            libraries.insert(line.mid(line.indexOf('/')));
        }
    }
    EXPECT_EQ(libraries.size(), 1);
    pos.terminate();
    ASSERT_TRUE(pos.waitForFinished(15000));
    EXPECT_EQ(pos.exitCode(), 0);
}

}  // namespace
}  // namespace corvel::test
