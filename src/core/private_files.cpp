/*
 * Gives folders and regular files owner-only access, reporting failure by returning false.
 * createFile() falls back on restrictFile() when the path already exists.
 */
#include "core/private_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace corvel {

namespace fs = std::filesystem;

bool PrivateFiles::makeFolder(const std::string& path) {
    std::error_code error;
    fs::create_directories(path, error);
    if (error || !fs::is_directory(path, error)) {
        return false;
    }
    // Needed for a folder that already existed too; parents made along the way keep their default
    // mode.
    return ::chmod(path.c_str(), S_IRWXU) == 0;
}

bool PrivateFiles::restrictFile(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        return errno == ENOENT;
    }
    // lstat() does not follow links, so a link is left alone here, where chmod() would change its
    // target.
    if (!S_ISREG(info.st_mode)) {
        return true;
    }
    return (info.st_mode & 07777) == (S_IRUSR | S_IWUSR) || ::chmod(path.c_str(), S_IRUSR | S_IWUSR) == 0;
}

bool PrivateFiles::createFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) {
        return errno == EEXIST && restrictFile(path);
    }
    ::close(fd);
    return true;
}

}  // namespace corvel
