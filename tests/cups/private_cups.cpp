/*
 * Runs a private cupsd in a temporary folder, so that print tests neither need nor change the
 * system's printers. The constructor makes the folder and start() fills it with configuration, a
 * PPD and a port monitor, launches the scheduler, waits for its socket and adds two queues. Each
 * queue prints to a file under out/, which waitForOutput and takeOutput read back. A failed step
 * leaves its reason in m_error and ends the setup, and the destructor stops the scheduler before
 * it removes the folder.
 */
#include "private_cups.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <csignal>
#include <cstdlib>

#include <sys/prctl.h>

namespace corvel::test {

namespace {

// Copies the document to the queue's file: a port monitor runs even where the scheduler needs no filter, so both
// raw and PDF documents reach the file unchanged.
constexpr const char* copyMonitor = R"(#!/bin/sh
if [ -n "$6" ]; then exec cat -- "$6"; else exec cat; fi
)";

// Two lines matter most here: cupsPortMonitor offers the copying script for file: devices, and
// cupsFilter2 with "-" accepts PDF without running a filter, so the document is not converted on
// its way.
constexpr const char* ppd = R"ppd(*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "CORVEL.PPD"
*Manufacturer: "Corvel"
*Product: "(Corvel test file)"
*ModelName: "Corvel test file"
*ShortNickName: "Corvel test file"
*NickName: "Corvel test file"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: False
*DefaultColorSpace: Gray
*FileSystem: False
*Throughput: "1"
*cupsPortMonitor file/File: "corvel-copy"
*cupsFilter2: "application/pdf application/pdf 0 -"
*OpenUI *PageSize/Media Size: PickOne
*OrderDependency: 10 AnySetup *PageSize
*DefaultPageSize: A4
*PageSize A4/A4: "<</PageSize[595 842]>>setpagedevice"
*CloseUI: *PageSize
*OpenUI *PageRegion: PickOne
*OrderDependency: 10 AnySetup *PageRegion
*DefaultPageRegion: A4
*PageRegion A4/A4: "<</PageSize[595 842]>>setpagedevice"
*CloseUI: *PageRegion
*DefaultImageableArea: A4
*ImageableArea A4/A4: "0 0 595 842"
*DefaultPaperDimension: A4
*PaperDimension A4/A4: "595 842"
)ppd";

// Permissions are set explicitly after the write because the mode a new file gets depends on the
// process's umask, and the scheduler's helpers run under another account.
bool writeFile(const QString& path, const QByteArray& bytes, QFile::Permissions permissions) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size() &&
           file.setPermissions(permissions);
}

// These are modes 0644 and 0755: other accounts may read or run the files, but only the owner may
// write them.
constexpr QFile::Permissions readable = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
constexpr QFile::Permissions executable = readable | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;

// The first folder above `path` that other accounts may not pass through, or empty.
QString firstFolderOthersCannotEnter(const QString& path) {
    // Starts at the parent, not at the path itself: for /tmp/corvel-cups-ab12cd it checks /tmp and
    // then /. The new folder is still 0700 at this point, and start() opens it later.
    for (QDir dir = QFileInfo(path).dir();;) {
        const QFileInfo info(dir.absolutePath());
        if (!info.permission(QFile::ExeOther)) {
            return info.absoluteFilePath();
        }
        if (dir.isRoot() || !dir.cdUp()) {
            return {};
        }
    }
}

}  // namespace

PrivateCups::PrivateCups() {
    // The scheduler's helpers run as another account, which must reach every folder on the way to this one. A
    // checkout may lie under a folder that account cannot enter (root's home is 0700), so the tree lives in the
    // system's temporary folder, one a process (ctest runs test cases side by side), its name kept short because
    // a socket path has a length limit.
    QByteArray pattern = QFile::encodeName(QDir::tempPath() + QStringLiteral("/corvel-cups-XXXXXX"));
    // mkdtemp replaces the X's in the buffer itself, so the real name is read from pattern
    // afterwards. Until then m_root stays empty, which tells the destructor that there is nothing
    // to remove.
    if (::mkdtemp(pattern.data()) == nullptr) {
        m_error = QStringLiteral("cannot create a folder under ") + QDir::tempPath();
        return;
    }
    m_root = QFile::decodeName(pattern);
    if (const QString unreachable = firstFolderOthersCannotEnter(m_root); !unreachable.isEmpty()) {
        m_error = QStringLiteral("the print scheduler's helpers cannot enter ") + unreachable +
                  QStringLiteral(": give other accounts search permission on it (chmod o+x) or set TMPDIR");
        return;
    }
    start();
}

// Asks the scheduler to stop, kills it if it is still there after five seconds, and only then
// removes the tree, since a running scheduler would go on writing into it.
PrivateCups::~PrivateCups() {
    if (m_cupsd.state() != QProcess::NotRunning) {
        m_cupsd.terminate();
        if (!m_cupsd.waitForFinished(5000)) {
            m_cupsd.kill();
            m_cupsd.waitForFinished(2000);
        }
    }
    if (!m_root.isEmpty()) {
        QDir(m_root).removeRecursively();
    }
}

QString PrivateCups::server() const {
    return m_root + "/cups.sock";
}

QString PrivateCups::outputOf(const QString& queue) const {
    return m_root + "/out/" + queue;
}

void PrivateCups::start() {
    const QDir root(m_root);
    for (const char* dir : {"conf", "spool/tmp", "cache", "state", "log", "out", "bin/monitor"}) {
        if (!root.mkpath(dir)) {
            m_error = QStringLiteral("cannot create ") + m_root + '/' + dir;
            return;
        }
    }
    // The scheduler runs helpers only from folders that others cannot write to.
    for (const QString& dir : {m_root, m_root + "/bin", m_root + "/bin/monitor"}) {
        // mkdtemp creates the root as 0700, which would keep the helpers' account out, so it is
        // widened to 0755 here.
        QFile::setPermissions(dir, executable | QFile::WriteOwner);
    }
    // bin is a real folder with links in it, not one link to the system's, because ServerBin must
    // also hold the test's own monitor folder. A folder the system lacks is skipped.
    for (const char* linked : {"backend", "daemon", "notifier", "filter"}) {
        const QString system = QStringLiteral("/usr/lib/cups/") + linked;
        if (QFileInfo::exists(system)) {
            QFile::link(system, m_root + "/bin/" + linked);
        }
    }
    const QByteArray r = m_root.toUtf8();
    // FileDevice lets queues use file: addresses, and every folder and log is moved under the
    // private root.
    const QByteArray files = "FileDevice Yes\nServerRoot " + r + "/conf\nServerBin " + r + "/bin\nRequestRoot " + r +
                             "/spool\nTempDir " + r + "/spool/tmp\nCacheDir " + r + "/cache\nStateDir " + r +
                             "/state\nAccessLog " + r + "/log/access_log\nErrorLog " + r + "/log/error_log\nPageLog " +
                             r + "/log/page_log\nUser lp\nGroup lp\nSystemGroup root\nSandboxing Relaxed\n";
    // The scheduler listens only on a socket inside its own root, so schedulers running side by
    // side do not compete for a port. No authentication is asked for, so lpadmin runs without a
    // password prompt.
    const QByteArray daemon = "Listen " + r +
                              "/cups.sock\nLogLevel info\nBrowsing No\nWebInterface No\nDefaultAuthType None\n"
                              "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                              "<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n"
                              "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n";
    if (!writeFile(m_root + "/conf/cups-files.conf", files, readable) ||
        !writeFile(m_root + "/conf/cupsd.conf", daemon, readable) ||
        !writeFile(m_root + "/corvel.ppd", ppd, readable) ||
        !writeFile(m_root + "/bin/monitor/corvel-copy", copyMonitor, executable)) {
        m_error = QStringLiteral("cannot write the configuration");
        return;
    }

    m_cupsd.setProgram(QStringLiteral("/usr/sbin/cupsd"));
    // -f keeps cupsd in the foreground. Otherwise it would detach, and m_cupsd could no longer
    // tell whether it runs, or stop it.
    m_cupsd.setArguments({"-f", "-c", m_root + "/conf/cupsd.conf", "-s", m_root + "/conf/cups-files.conf"});
    m_cupsd.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // A test that crashes must not leave its scheduler running.
    m_cupsd.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_cupsd.start();
    if (!m_cupsd.waitForStarted(5000)) {
        m_error = QStringLiteral("cannot start cupsd: ") + m_cupsd.errorString();
        return;
    }
    // A started process is not yet a listening one, so the socket file is the sign to go on. The
    // loop ends early if cupsd exits.
    QDeadlineTimer deadline(10'000);
    while (!QFileInfo(server()).exists()) {
        if (deadline.hasExpired() || m_cupsd.state() == QProcess::NotRunning) {
            m_error = QStringLiteral("cupsd did not come up");
            return;
        }
        QThread::msleep(20);
    }
    // The default is set last because lpadmin -d needs a queue that already exists.
    if (!addQueue(rawQueue) || !addQueue(pdfQueue) || !admin("lpadmin", {"-d", pdfQueue})) {
        m_error = QStringLiteral("cannot add the queues");
    }
}

// The first call creates the queue, and -E after -p enables it and makes it accept jobs. The
// second selects the monitor, whose name must match both the PPD's cupsPortMonitor line and the
// script in bin/monitor.
bool PrivateCups::addQueue(const QString& queue) {
    return admin("lpadmin", {"-p", queue, "-E", "-v", "file://" + outputOf(queue), "-P", m_root + "/corvel.ppd"}) &&
           admin("lpadmin", {"-p", queue, "-o", "port-monitor=corvel-copy"});
}

bool PrivateCups::admin(const QString& program, const QStringList& arguments) const {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Set only in the child's environment, this sends the command to the private scheduler instead
    // of the system's.
    environment.insert("CUPS_SERVER", server());
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(10'000)) {
        process.kill();
        process.waitForFinished();
        return false;
    }
    // The exit code means something only after a normal exit, so a crash is ruled out first.
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Takes the file as complete once two looks in a row find the same size above zero: with sizes 0,
// 4096, 9000, 9000 it returns at the fourth look. On timeout it returns an empty array.
QByteArray PrivateCups::waitForOutput(const QString& queue, int timeoutMs) const {
    QDeadlineTimer deadline(timeoutMs);
    qint64 lastSize = -1;
    while (!deadline.hasExpired()) {
        const QFileInfo info(outputOf(queue));
        if (info.exists() && info.size() > 0 && info.size() == lastSize) {
            QFile file(info.filePath());
            if (file.open(QIODevice::ReadOnly)) {
                return file.readAll();
            }
        }
        lastSize = info.exists() ? info.size() : -1;
        // Keeps this process's event loop going during the wait, since the job may still have to
        // be sent by a task or timer in the same thread.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(30);
    }
    return {};
}

// Removing the file means that a later wait on the same queue cannot return this job's bytes
// again.
QByteArray PrivateCups::takeOutput(const QString& queue, int timeoutMs) const {
    const QByteArray bytes = waitForOutput(queue, timeoutMs);
    QFile::remove(outputOf(queue));
    return bytes;
}

}  // namespace corvel::test
