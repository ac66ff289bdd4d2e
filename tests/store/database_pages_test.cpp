// Damaged pages of a real database file read page by page: what reads exactly as SQLite writes it gives its row,
// anything else gives none, and a torn page gives all of its whole rows or, when asked, none of them.

#include <QByteArray>
#include <QFile>
#include <functional>
#include <set>
#include <string>

#include "data/store/database_pages.h"
#include "data/store/sqlite_connection.h"
#include "store_fixture.h"
#include "support/damaged_page.h"

using namespace corvel;

namespace {

constexpr int kSmallRows = 5;
// Three overflow pages of 4 KB, and the rest on its leaf.
constexpr int kBigSize = 3 * 4096 + 1000;

QByteArray bigBody() {
    QByteArray body(kBigSize, Qt::Uninitialized);
    for (int i = 0; i < kBigSize; ++i) {
        body[i] = char(i * 7 % 251);
    }
    return body;
}

uint32_t be32(const QByteArray& bytes, qint64 at) {
    const auto byte = [&bytes](qint64 i) { return static_cast<uint32_t>(static_cast<uint8_t>(bytes.at(i))); };
    return byte(at) << 24 | byte(at + 1) << 16 | byte(at + 2) << 8 | byte(at + 3);
}

// A closed database file of a few small rows on one leaf page and one large row alone on its own leaf, its
// overflow pages the last of the file; and where its pages are.
class DamagedFile {
public:
    DamagedFile(const QString& path, const char* encoding) : m_path(path) {
        {
            SqliteConnection c(path.toStdString(), SqliteConnection::Mode::readWriteCreate);
            c.query(std::string("PRAGMA encoding = '") + encoding + "'");
            c.execute("CREATE TABLE small (id INTEGER PRIMARY KEY, name TEXT, body BLOB)");
            c.execute("CREATE TABLE big (id INTEGER PRIMARY KEY, name TEXT, body BLOB)");
            for (int i = 1; i <= kSmallRows; ++i) {
                c.execute("INSERT INTO small (name, body) VALUES (?, ?)",
                          {"small-" + std::to_string(i), QByteArray(20, char('a' + i))});
            }
            c.execute("INSERT INTO big (name, body) VALUES ('big', ?)", {bigBody()});
        }
        m_small = test::tablePages(path, "small").root;
        const test::TablePages big = test::tablePages(path, "big");
        m_pageSize = big.pageSize;
        // The one cell of the big table's leaf ends the page, with the number of its first overflow page.
        m_big = big.root;
        m_overflow.push_back(be32(page(big.root), m_pageSize - 4));
        while (const uint32_t next = be32(page(m_overflow.back()), 0)) {
            m_overflow.push_back(next);
        }
        EXPECT_EQ(m_overflow.size(), 3u);
    }

    QString path() const { return m_path; }
    int64_t small() const { return m_small; }
    int64_t bigLeaf() const { return m_big; }
    int64_t overflow(size_t i) const { return m_overflow.at(i); }
    int64_t lastOverflow() const { return m_overflow.back(); }
    int64_t pages() const { return QFile(m_path).size() / m_pageSize; }

    QByteArray page(int64_t number) const {
        QFile file(m_path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_TRUE(file.seek((number - 1) * m_pageSize));
        return file.read(m_pageSize);
    }

    void write(int64_t number, qint64 at, const QByteArray& bytes) const {
        QFile file(m_path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.seek((number - 1) * m_pageSize + at));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    void link(int64_t from, uint32_t to) const {
        QByteArray number(4, '\0');
        for (int i = 0; i < 4; ++i) {
            number[i] = char(to >> (24 - 8 * i));
        }
        write(from, 0, number);
    }

    // Where the small leaf's i-th cell starts.
    qint64 cell(int i) const {
        const QByteArray bytes = page(m_small);
        return static_cast<uint8_t>(bytes.at(8 + 2 * i)) << 8 | static_cast<uint8_t>(bytes.at(8 + 2 * i + 1));
    }

private:
    QString m_path;
    int64_t m_small = 0;
    int64_t m_big = 0;
    int64_t m_pageSize = 0;
    std::vector<int64_t> m_overflow;
};

std::set<std::string> smallRows(std::set<int> except = {}) {
    std::set<std::string> names;
    for (int i = 1; i <= kSmallRows; ++i) {
        if (!except.count(i)) {
            names.insert("small-" + std::to_string(i));
        }
    }
    return names;
}

std::set<std::string> with(std::set<std::string> names, const std::string& name) {
    names.insert(name);
    return names;
}

class DatabasePagesTest : public test::StoreTest {};

TEST_F(DatabasePagesTest, EachDamagedPageGivesOnlyTheRowsThatReadExactly) {
    using TornPage = DatabasePages::TornPage;
    const std::set<std::string> none;
    const struct Case {
        const char* name;
        const char* encoding;
        std::function<void(const DamagedFile&)> damage;
        std::set<std::string> rows;     // each row of a torn page that reads whole
        std::set<std::string> notTorn;  // only the rows of pages that read whole
        bool problem;
    } cases[] = {
        {"a sound file", "UTF-8", [](const DamagedFile&) {}, with(smallRows(), "big"), with(smallRows(), "big"), false},
        {"an overflow chain that loops", "UTF-8", [](const DamagedFile& f) { f.link(f.overflow(1), f.overflow(0)); },
         smallRows(), smallRows(), false},
        {"an overflow chain that goes on past its row", "UTF-8",
         [](const DamagedFile& f) { f.link(f.lastOverflow(), f.small()); }, smallRows(), smallRows(), false},
        {"an overflow chain that leads past the file's end", "UTF-8",
         [](const DamagedFile& f) { f.link(f.overflow(1), f.pages() + 3); }, smallRows(), smallRows(), false},
        // The overflow pages were written last: the file's last page is the chain's.
        {"the last overflow page read short", "UTF-8",
         [](const DamagedFile& f) {
             QFile file(f.path());
             ASSERT_TRUE(file.resize(file.size() - 100));
         },
         smallRows(), smallRows(), false},
        {"a cell pointer into the pointers",
         "UTF-8",
         [](const DamagedFile& f) { f.write(f.small(), 8 + 2 * 1, QByteArray("\x00\x08", 2)); },
         with(smallRows({2}), "big"),
         {"big"},
         false},
        {"a cell pointer past the page",
         "UTF-8",
         [](const DamagedFile& f) { f.write(f.small(), 8 + 2 * 3, QByteArray("\xff\xf0", 2)); },
         with(smallRows({4}), "big"),
         {"big"},
         false},
        // A leaf whose header is gone reads as no page at all: every row whole on it is found all the same.
        {"a leaf's header gone", "UTF-8", [](const DamagedFile& f) { f.write(f.small(), 0, QByteArray(8, '\0')); },
         with(smallRows(), "big"), with(smallRows(), "big"), false},
        {"a leaf's cell count past its page", "UTF-8",
         [](const DamagedFile& f) { f.write(f.small(), 3, QByteArray("\xff\xff", 2)); }, with(smallRows(), "big"),
         with(smallRows(), "big"), false},
        {"a leaf's header and cell pointers gone", "UTF-8",
         [](const DamagedFile& f) { f.write(f.small(), 0, QByteArray(8 + 2 * kSmallRows, char(0xA5))); },
         with(smallRows(), "big"), with(smallRows(), "big"), false},
        {"the header of a leaf whose row goes on to overflow pages gone", "UTF-8",
         [](const DamagedFile& f) { f.write(f.bigLeaf(), 0, QByteArray(8, char(0xA5))); }, with(smallRows(), "big"),
         with(smallRows(), "big"), false},
        {"a leaf's header gone and a row on it damaged", "UTF-8",
         [](const DamagedFile& f) {
             f.write(f.small(), f.cell(2) + 2, QByteArray("\x7f", 1));
             f.write(f.small(), 0, QByteArray(8, '\0'));
         },
         with(smallRows({3}), "big"), with(smallRows({3}), "big"), false},
        {"an overflow page damaged", "UTF-8",
         [](const DamagedFile& f) { f.write(f.overflow(1), 0, QByteArray(4096, char(0xA5))); }, smallRows(),
         smallRows(), false},
        // A small cell: its size, its rowid, then its header's size, one byte each.
        {"a record header longer than its cell",
         "UTF-8",
         [](const DamagedFile& f) { f.write(f.small(), f.cell(2) + 2, QByteArray("\x7f", 1)); },
         with(smallRows({3}), "big"),
         {"big"},
         false},
        {"a file whose text is UTF-16", "UTF-16le", [](const DamagedFile&) {}, none, none, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DamagedFile damaged(file(QStringLiteral("pages-%1.db").arg(&c - cases)), c.encoding);
        c.damage(damaged);
        for (const TornPage torn : {TornPage::wholeRows, TornPage::nothing}) {
            SCOPED_TRACE(torn == TornPage::wholeRows ? "each whole row" : "whole pages only");
            const DatabasePages::Scan scan = DatabasePages::tableRows(
                damaged.path().toStdString(),
                [](const std::vector<DatabasePages::Kind>& columns) {
                    return columns.size() == 3 && columns[1] == DatabasePages::Kind::text;
                },
                torn);
            EXPECT_EQ(!scan.problem.empty(), c.problem) << scan.problem;
            std::set<std::string> names;
            for (const DatabasePages::Row& row : scan.rows) {
                const std::string name = row.values.at(1).toText().value_or("?");
                EXPECT_TRUE(names.insert(name).second) << name;
                if (name == "big") {
                    EXPECT_EQ(row.values.at(2).toBlob(), bigBody()) << "read whole through its overflow pages";
                }
            }
            EXPECT_EQ(names, torn == TornPage::wholeRows ? c.rows : c.notTorn);
        }
    }
}

}  // namespace
