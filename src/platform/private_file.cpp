/*
 * Writes, replaces and reads files so that new content appears at its target path whole. The bytes
 * first go to a temporary file beside the target and are flushed; only then do they get the
 * target's name, by rename when replacing or by hard link when an existing file must win. The
 * folder is flushed last, because the new name is an entry in it.
 */
#include "platform/private_file.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

#include "platform/file_system_error.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvel {

namespace {

[[noreturn]] void fail(const char* what, const QString& path, int error) {
    throw FileSystemError(QString::fromLatin1(what) + QStringLiteral(" (") +
                              QString::fromLocal8Bit(std::strerror(error)) + QLatin1Char(')'),
                          path);
}

// Writes the bytes into a new private file at `path`, flushed to disk; removes it again on failure.
void writeNew(const QString& path, const QByteArray& bytes) {
    const QByteArray native = QFile::encodeName(path);
    // O_NOFOLLOW makes the open fail when a symbolic link stands at the path, instead of writing
    // through it.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        fail("cannot create file", path, errno);
    }
    // A stray file left by an earlier crash keeps its old mode through O_TRUNC.
    int error = ::fchmod(fd, 0600) == 0 ? 0 : errno;
    qsizetype done = 0;
    // write may take fewer bytes than offered: of 100, a first call that takes 60 leaves done at
    // 60, and the next offers the last 40. An interrupted call repeats the same range.
    while (error == 0 && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            error = errno;
        } else {
            done += n;
        }
    }
    if (error == 0 && ::fsync(fd) != 0) {
        error = errno;
    }
    if (::close(fd) != 0 && error == 0) {
        error = errno;
    }
    if (error != 0) {
        ::unlink(native.constData());
        fail("cannot write file", path, error);
    }
}

void syncFolderOf(const QString& path) {
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

void PrivateFile::writeAtomically(const QString& path, const QByteArray& bytes) {
    const QString temporary = path + QStringLiteral(".tmp");
    writeNew(temporary, bytes);
    replace(temporary, path);
}

bool PrivateFile::createExclusive(const QString& path, const QByteArray& bytes) {
    const QString temporary = path + QStringLiteral(".new.") + QString::number(::getpid());
    writeNew(temporary, bytes);
    const QByteArray from = QFile::encodeName(temporary);
    // link fails with EEXIST when the name is taken, so the check and the creation are one step;
    // rename would overwrite the existing file.
    const int result = ::link(from.constData(), QFile::encodeName(path).constData());
    const int error = result == 0 ? 0 : errno;
    ::unlink(from.constData());
    if (error == EEXIST) {
        return false;
    }
    if (error != 0) {
        fail("cannot create file", path, error);
    }
    syncFolderOf(path);
    return true;
}

void PrivateFile::replace(const QString& from, const QString& to) {
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
        fail("cannot rename file", from, errno);
    }
    syncFolderOf(to);
}

void PrivateFile::restrictToOwner(const QString& path) {
    struct stat info {};
    const QByteArray native = QFile::encodeName(path);
    // 077 covers the group and other bits: 0644 is cut to 0600, while a file already at 0600 is
    // left alone.
    if (::stat(native.constData(), &info) == 0 && (info.st_mode & 077) != 0) {
        ::chmod(native.constData(), info.st_mode & 0700);
    }
}

QByteArray PrivateFile::readAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw FileSystemError(QStringLiteral("cannot open file"), path);
    }
    QByteArray bytes = file.readAll();
    // QFile::readAll cannot report an error itself, so the file's error state is what tells a
    // failed read from a complete one.
    if (file.error() != QFileDevice::NoError) {
        throw FileSystemError(QStringLiteral("cannot read file"), path);
    }
    return bytes;
}

}  // namespace corvel
