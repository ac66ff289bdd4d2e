#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#if defined(__linux__)
#include <unistd.h>
#endif

namespace {

// The program's own file, resolved by the system; empty when it cannot be (no /proc, the file deleted or replaced
// under an upgrade). Never guessed from argv[0] or the working folder: a library planted there would run.
QString ownExecutable() {
    // A deleted file reads as "<path> (deleted)", which does not resolve.
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

// The application library lives in the "data" folder beside the executable, whatever the working folder is.
QString libraryPath(const QString& executable) {
    return QFileInfo(executable).absoluteDir().filePath(QStringLiteral("data/app.so"));
}

// A start that reads a large catalogue writes a hundred megabytes on a dozen threads, and on 4 KB pages each page
// costs a fault of its own, dear on a virtual machine. The C library puts its heaps on the system's huge pages,
// where the system offers them on request, but reads that wish only as a program starts: the program then starts
// itself again, once, with it. Nothing changes when it cannot. (Fewer heaps shared by all the threads would save as
// much again at the start, but slow a synchronisation by a third.)
// The restart runs the program's own file by its name, so the process keeps it (in ps, top and pgrep) and argv[0]
// stays as it was given.
void startAgainWithHugePages(const QString& executable, char** argv) {
#if defined(__linux__) && defined(__GLIBC__)
    static constexpr char kTunables[] = "GLIBC_TUNABLES";
    static constexpr char kHugePages[] = "glibc.malloc.hugetlb=1";
    const char* current = std::getenv(kTunables);
    if (current && std::strstr(current, "glibc.malloc.hugetlb") != nullptr) {
        return;  // asked already, by this program or by whoever started it
    }
    std::string offer;
    std::getline(std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled"), offer);
    if (offer.find("[madvise]") == std::string::npos && offer.find("[always]") == std::string::npos) {
        return;
    }
    const std::string previous = current ? current : "";
    const std::string wished = previous.empty() ? kHugePages : previous + ":" + kHugePages;
    if (setenv(kTunables, wished.c_str(), 1) != 0) {
        return;
    }
    execv(QFile::encodeName(executable).constData(), argv);
    // Still here: the program goes on with the heaps it has.
    if (current) {
        setenv(kTunables, previous.c_str(), 1);
    } else {
        unsetenv(kTunables);
    }
#else
    (void)executable;
    (void)argv;
#endif
}

}  // namespace

int main(int argc, char** argv) {
    using AppMain = int (*)(int, char**);
    const QString executable = ownExecutable();
    if (executable.isEmpty()) {
        std::fprintf(stderr,
                     "Corvel POS cannot find its own file (/proc/self/exe), so it cannot find its application "
                     "library: reinstall it or start it again.\n");
        return 2;
    }
    // Decided before anything is loaded: a restart starts from nothing.
    startAgainWithHugePages(executable, argv);
    QLibrary library(libraryPath(executable));
    if (!library.load()) {
        std::fprintf(stderr, "Cannot load the application library: %s\n", qPrintable(library.errorString()));
        return 1;
    }
    auto entry = reinterpret_cast<AppMain>(library.resolve("corvel_app_main"));
    if (!entry) {
        std::fprintf(stderr, "The application library has no entry point.\n");
        return 1;
    }
    return entry(argc, argv);
}
