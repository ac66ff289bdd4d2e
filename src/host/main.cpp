#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <cstdio>

namespace {

// The application library lives in the "data" folder beside the executable, whatever the working folder is.
QString libraryPath(const char* argv0) {
    QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    if (exe.isEmpty()) {
        exe = QFileInfo(QString::fromLocal8Bit(argv0)).absoluteFilePath();
    }
    return QFileInfo(exe).absoluteDir().filePath(QStringLiteral("data/app.so"));
}

}  // namespace

int main(int argc, char** argv) {
    using AppMain = int (*)(int, char**);
    QLibrary library(libraryPath(argv[0]));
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
