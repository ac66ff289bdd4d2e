#pragma once

#include <QFuture>
#include <QList>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/format_error.h"
#include "core/json.h"
#include "data/store/sql_value.h"
#include "data/store/sqlite_connection.h"
#include "data/store/store_json.h"

namespace corvel {

// Reads a column of JSON texts, decoding it on several cores while the rows are still being read: a large
// catalogue spends most of its loading time building JSON values, and one thread would leave the other cores
// idle. Each text is let go once decoded, so the texts of a large table are never all held beside its values.
class ParallelJsonDecoder {
public:
    // The first column of the statement's rows as JSON values, in row order. A value that is not text or not JSON
    // raises FormatError, the first such row's in row order, as a decoding on one thread would; what names the
    // column in the message. The statement's own failures raise DbError.
    static QList<Json> decodeFirstColumn(SqliteConnection& c, std::string_view sql, const SqlArgs& args,
                                         std::string_view what);

    // The same rows made into records by make(text, value) on the decoding threads, with the same errors. A
    // record that keeps less than the value lets the value go on the thread that built it, so the values of a
    // large table are never all held at once. make must be callable from several threads at once.
    // With skipped given, a row that cannot be read is left out instead, and its position in the statement's rows
    // is added to skipped (in row order): one damaged row must not cost the whole list.
    template <class Record, class Make>
    static QList<Record> decodeFirstColumnAs(SqliteConnection& c, std::string_view sql, const SqlArgs& args,
                                             std::string_view what, Make make, std::vector<size_t>* skipped = nullptr);

    // The same rows made into records by read(text) on the decoding threads, for records that read their text
    // themselves (and need not have it decoded whole). read raises FormatError for a text it cannot read, with
    // the same order of errors as above. read must be callable from several threads at once.
    template <class Record, class Read>
    static QList<Record> readFirstColumnAs(SqliteConnection& c, std::string_view sql, const SqlArgs& args,
                                           std::string_view what, Read read, std::vector<size_t>* skipped = nullptr);

private:
    // Rows per task: enough that a task costs far more than handing it over, few enough that every core gets
    // work.
    static constexpr size_t kBatchRows = 2048;

    // None stands for a value that is not text.
    using Texts = std::vector<std::optional<std::string>>;
    template <class Record>
    struct Decoded {
        std::vector<Record> records;
        std::exception_ptr failure;   // the batch's first bad row; records then holds the rows before it
        std::vector<size_t> skipped;  // positions in the batch of the rows left out, when rows may be skipped
    };

    // The threads a read may use: the processors this process may run on (a till pinned to two cores must not
    // spread a start over eight threads), at most a few.
    static int threadCount();

    template <class Record, class Read>
    static Decoded<Record> decodeBatch(Texts texts, const std::string& what, const Read& read, bool skip);
};

template <class Record, class Read>
ParallelJsonDecoder::Decoded<Record> ParallelJsonDecoder::decodeBatch(Texts texts, const std::string& what,
                                                                      const Read& read, bool skip) {
    Decoded<Record> decoded;
    decoded.records.reserve(texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        auto& text = texts[i];
        try {
            if (!text) {
                throw FormatError(what + " holds a value that is not text");
            }
            decoded.records.push_back(read(std::move(*text)));
        } catch (...) {
            if (!skip) {
                decoded.failure = std::current_exception();
                return decoded;
            }
            decoded.skipped.push_back(i);
        }
        text.reset();
    }
    return decoded;
}

template <class Record, class Make>
QList<Record> ParallelJsonDecoder::decodeFirstColumnAs(SqliteConnection& c, std::string_view sql, const SqlArgs& args,
                                                       std::string_view what, Make make, std::vector<size_t>* skipped) {
    const std::string name(what);
    return readFirstColumnAs<Record>(
        c, sql, args, what,
        [&name, &make](std::string&& text) {
            Json value = StoreJson::decode(text, name);
            return make(std::move(text), std::move(value));
        },
        skipped);
}

template <class Record, class Read>
QList<Record> ParallelJsonDecoder::readFirstColumnAs(SqliteConnection& c, std::string_view sql, const SqlArgs& args,
                                                     std::string_view what, Read make, std::vector<size_t>* skipped) {
    const std::string name(what);
    // Declared before the pool: the pool's end waits for every task still running, and those fill these.
    std::vector<QFuture<Decoded<Record>>> batches;
    QThreadPool pool;
    pool.setMaxThreadCount(threadCount());
    Texts pending;
    pending.reserve(kBatchRows);
    size_t total = 0;
    c.forEachFirstText(sql, args, [&](std::optional<std::string_view> text) {
        pending.emplace_back(text ? std::optional<std::string>(std::in_place, *text) : std::nullopt);
        ++total;
        if (pending.size() == kBatchRows) {
            batches.push_back(QtConcurrent::run(&pool, [batch = std::move(pending), &name, &make, skipped]() mutable {
                return decodeBatch<Record>(std::move(batch), name, make, skipped != nullptr);
            }));
            pending = Texts();
            pending.reserve(kBatchRows);
        }
    });
    QList<Record> records;
    records.reserve(static_cast<qsizetype>(total));
    size_t first = 0;  // the position of the batch's first row
    const auto take = [&records, &first, skipped](Decoded<Record> decoded) {
        for (Record& record : decoded.records) {
            records.push_back(std::move(record));
        }
        if (decoded.failure) {
            std::rethrow_exception(decoded.failure);
        }
        for (const size_t position : decoded.skipped) {
            skipped->push_back(first + position);
        }
        first += kBatchRows;
    };
    // The batches in row order: the first failure met is the first bad row's.
    for (QFuture<Decoded<Record>>& batch : batches) {
        batch.waitForFinished();
        take(batch.takeResult());
    }
    // The last rows, fewer than a batch, on this thread while nothing else is left to do.
    take(decodeBatch<Record>(std::move(pending), name, make, skipped != nullptr));
    return records;
}

}  // namespace corvel
