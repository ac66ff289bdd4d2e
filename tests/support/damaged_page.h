#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstdint>
#include <string>

#include "data/store/sqlite_connection.h"

namespace corvel::test {

// Where a table of a closed database file starts: its root page and the file's page size, the write-ahead log
// emptied into the file first.
struct TablePages {
    int64_t root = 0;
    int64_t pageSize = 0;
};

inline TablePages tablePages(const QString& path, const char* table) {
    SqliteConnection file(path.toStdString(), SqliteConnection::Mode::readWrite);
    file.query("PRAGMA wal_checkpoint(TRUNCATE)");
    return {*file.query("SELECT rootpage FROM sqlite_master WHERE type = 'table' AND name = ?", {table})
                 .front()
                 .at(0)
                 .toInteger(),
            *file.query("PRAGMA page_size").front().at(0).toInteger()};
}

inline void overwritePage(QFile& file, int64_t page, int64_t pageSize) {
    EXPECT_TRUE(file.seek((page - 1) * pageSize));
    EXPECT_EQ(file.write(QByteArray(pageSize, char(0xA5))), pageSize);
}

// Garbage over the root page of a table of a closed database file, as a torn write or a failing sector leaves it;
// gives the page.
inline int64_t overwriteRootPage(const QString& path, const char* table) {
    const TablePages pages = tablePages(path, table);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadWrite));
    overwritePage(file, pages.root, pages.pageSize);
    return pages.root;
}

// A page in the middle of a table of a closed database file: a child of the table's root, halfway along it, so that
// the table's first rows (and its root) still read. The table must span more than one page. Gives the page's number;
// 0 (with a test failure) when the table has one page only.
inline int64_t middlePage(const QString& path, const char* table) {
    const auto [root, pageSize] = tablePages(path, table);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.seek((root - 1) * pageSize));
    const QByteArray page = file.read(pageSize);
    // An interior page of a table's B-tree: flag 5, its cell count at 3, its cell pointers from 12, each cell
    // starting with the child's page number (all big-endian).
    const auto byte = [&page](int at) { return static_cast<uint32_t>(static_cast<uint8_t>(page.at(at))); };
    if (page.size() != pageSize || byte(0) != 5) {
        ADD_FAILURE() << table << " holds a single page: no middle page to damage";
        return 0;
    }
    const auto pageNumberAt = [&byte](int at) {
        return static_cast<int64_t>(byte(at) << 24 | byte(at + 1) << 16 | byte(at + 2) << 8 | byte(at + 3));
    };
    // Never the first child, which holds the rows read first; with two children, the right-most one.
    const int half = static_cast<int>(byte(3) << 8 | byte(4)) / 2;
    return half == 0 ? pageNumberAt(8)
                     : pageNumberAt(static_cast<int>(byte(12 + 2 * half) << 8 | byte(12 + 2 * half + 1)));
}

// Garbage over a page in the middle of a table of a closed database file, as a failing sector leaves it (see
// middlePage). Gives the page's number; 0 (with a test failure) when the table has one page only.
inline int64_t overwriteMiddlePage(const QString& path, const char* table) {
    const int64_t child = middlePage(path, table);
    if (child == 0) {
        return 0;
    }
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadWrite));
    overwritePage(file, child, tablePages(path, table).pageSize);
    return child;
}

// Garbage over the first bytes of a page of a closed database file: its header (8 bytes on a leaf) and, when asked,
// more of what follows (its cell pointers), the rest of the page as it was.
inline void overwritePageHeader(const QString& path, int64_t page, int bytes = 8) {
    const int64_t pageSize = tablePages(path, "kv").pageSize;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadWrite));
    EXPECT_TRUE(file.seek((page - 1) * pageSize));
    EXPECT_EQ(file.write(QByteArray(bytes, char(0xA5))), bytes);
}

// Garbage over the root page of an index of a closed database file; gives the page.
inline int64_t overwriteIndexRoot(const QString& path, const char* index) {
    int64_t root = 0;
    int64_t pageSize = 0;
    {
        SqliteConnection file(path.toStdString(), SqliteConnection::Mode::readWrite);
        file.query("PRAGMA wal_checkpoint(TRUNCATE)");
        root = *file.query("SELECT rootpage FROM sqlite_master WHERE type = 'index' AND name = ?", {index})
                    .front()
                    .at(0)
                    .toInteger();
        pageSize = *file.query("PRAGMA page_size").front().at(0).toInteger();
    }
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadWrite));
    overwritePage(file, root, pageSize);
    return root;
}

// Garbage over every page of a closed database file that holds this text (a row's key, in its table and in its
// index alike), so that no reader, through the tree or page by page, finds it whole again. Gives how many pages.
inline int overwritePagesHolding(const QString& path, const QByteArray& text) {
    int64_t pageSize = 0;
    {
        SqliteConnection db(path.toStdString(), SqliteConnection::Mode::readWrite);
        db.query("PRAGMA wal_checkpoint(TRUNCATE)");
        pageSize = *db.query("PRAGMA page_size").front().at(0).toInteger();
    }
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadWrite));
    const QByteArray bytes = file.readAll();
    int pages = 0;
    for (int64_t page = 1; page * pageSize <= bytes.size(); ++page) {
        if (bytes.mid((page - 1) * pageSize, pageSize).contains(text)) {
            overwritePage(file, page, pageSize);
            ++pages;
        }
    }
    return pages;
}

}  // namespace corvel::test
