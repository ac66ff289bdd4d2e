#pragma once

#include <QFuture>
#include <QList>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cstddef>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/batch_texts.h"
#include "core/format_error.h"
#include "core/json.h"
#include "core/mapped_block.h"
#include "data/store/sql_value.h"
#include "data/store/sqlite_connection.h"
#include "data/store/store_json.h"

namespace corvel {

// Reads a column of JSON texts, decoding it on several cores while the rows are still being read: a large
// catalogue spends most of its loading time building JSON values, and one thread would leave the other cores
// idle. A batch's texts are let go once decoded, so the texts of a large table are never all held beside its
// values.
class ParallelJsonDecoder {
public:
    // The first column of the statement's rows as JSON values, in row order. A value that is not text or not JSON
    // raises FormatError, the first such row's in row order, as a decoding on one thread would; what names the
    // column in the message. The statement's own failures raise DbError.
    static QList<Json> decodeFirstColumn(SqliteConnection& c, std::string_view sql, const SqlArgs& args,
                                         std::string_view what);

    // The same rows made into records by make(value) on the decoding threads, with the same errors. A record
    // that keeps less than the value lets the value go on the thread that built it, so the values of a large
    // table are never all held at once. make must be callable from several threads at once.
    // With skipped given, a row that cannot be read is left out instead, and its position in the statement's rows
    // is added to skipped (in row order): one damaged row must not cost the whole list.
    template <class Record, class Make>
    static QList<Record> decodeFirstColumnAs(SqliteConnection& c, std::string_view sql, const SqlArgs& args,
                                             std::string_view what, Make make, std::vector<size_t>* skipped = nullptr);

    // How the records of readFirstColumnAs hold their batch's texts when they keep them.
    struct KeptTexts {
        // The bytes a reader places beside each row's text in the batch's block (its record, aligned).
        size_t bytesPerRow = 0;
    };

    // The same rows made into records that read their text themselves (and need not have it decoded whole).
    // The texts of a batch of rows are read into one buffer, handed whole to startBatch(texts, rows) on a
    // decoding thread; what it returns is called as reader(from, size) for each text of the buffer, in row order,
    // and raises FormatError for a text it cannot read, with the same order of errors as above. A reader may
    // keep the buffer: records that share it then cost the batch one allocation rather than one each. Readers
    // that do say so with kept: past the first batch, each batch then fills a block of large pages, leaving
    // kept->bytesPerRow for each of its rows after the texts (BatchTexts::spare).
    // startBatch must be callable from several threads at once.
    template <class Record, class StartBatch>
    static QList<Record> readFirstColumnAs(SqliteConnection& c, std::string_view sql, const SqlArgs& args,
                                           std::string_view what, StartBatch startBatch,
                                           std::vector<size_t>* skipped = nullptr,
                                           std::optional<KeptTexts> kept = std::nullopt);

private:
    // Rows per task: enough that a task costs far more than handing it over, few enough that every core gets
    // work.
    static constexpr size_t kBatchRows = 2048;
    // The buffer of a first batch: a product's text is a few hundred bytes.
    static constexpr size_t kFirstBatchBytes = kBatchRows * 256;

    // A batch of rows: their texts one after another in one buffer. A row's text is at [from, from + size) in
    // it; none stands for a value that is not text.
    struct Texts {
        struct Row {
            size_t from = 0;
            size_t size = 0;
            bool text = false;
        };
        BatchTexts bytes;
        std::vector<Row> rows;
    };
    template <class Record>
    struct Decoded {
        std::vector<Record> records;
        std::exception_ptr failure;   // the batch's first bad row; records then holds the rows before it
        std::vector<size_t> skipped;  // positions in the batch of the rows left out, when rows may be skipped
        size_t rows = 0;              // the rows of the batch, read or not
    };

    // The threads a read may use: the processors this process may run on (a till pinned to two cores must not
    // spread a start over eight threads), at most a few.
    static int threadCount();

    template <class Record, class StartBatch>
    static Decoded<Record> decodeBatch(Texts texts, const std::string& what, const StartBatch& startBatch, bool skip);
};

template <class Record, class StartBatch>
ParallelJsonDecoder::Decoded<Record> ParallelJsonDecoder::decodeBatch(Texts texts, const std::string& what,
                                                                      const StartBatch& startBatch, bool skip) {
    Decoded<Record> decoded;
    decoded.rows = texts.rows.size();
    decoded.records.reserve(texts.rows.size());
    const std::vector<typename Texts::Row> rows = std::move(texts.rows);
    auto reader = startBatch(std::move(texts.bytes), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        try {
            if (!rows[i].text) {
                throw FormatError(what + " holds a value that is not text");
            }
            decoded.records.push_back(reader(rows[i].from, rows[i].size));
        } catch (...) {
            if (!skip) {
                decoded.failure = std::current_exception();
                return decoded;
            }
            decoded.skipped.push_back(i);
        }
    }
    return decoded;
}

template <class Record, class Make>
QList<Record> ParallelJsonDecoder::decodeFirstColumnAs(SqliteConnection& c, std::string_view sql, const SqlArgs& args,
                                                       std::string_view what, Make make, std::vector<size_t>* skipped) {
    const std::string name(what);
    return readFirstColumnAs<Record>(
        c, sql, args, what,
        [&name, &make](BatchTexts texts, size_t) {
            return [texts = std::move(texts), &name, &make](size_t from, size_t size) {
                return make(StoreJson::decode(texts.view().substr(from, size), name));
            };
        },
        skipped);
}

template <class Record, class StartBatch>
QList<Record> ParallelJsonDecoder::readFirstColumnAs(SqliteConnection& c, std::string_view sql, const SqlArgs& args,
                                                     std::string_view what, StartBatch startBatch,
                                                     std::vector<size_t>* skipped, std::optional<KeptTexts> kept) {
    const std::string name(what);
    // Declared before the pool: the pool's end waits for every task still running, and those fill these.
    std::vector<QFuture<Decoded<Record>>> batches;
    QThreadPool pool;
    pool.setMaxThreadCount(threadCount());
    // A buffer the size of the batch before: the texts of a table are much alike, so it is seldom regrown.
    size_t lastBytes = 0;
    Texts pending;
    pending.rows.reserve(kBatchRows);
    pending.bytes = BatchTexts::onHeap(kFirstBatchBytes);
    // Past the first batch, kept texts fill blocks: a batch ends when its block has no room for the next row's
    // text and every row's record.
    const size_t perRow = kept ? kept->bytesPerRow : 0;
    const auto roomFor = [&pending, perRow](size_t text) {
        return pending.bytes.room() >= text + (pending.rows.size() + 1) * perRow + alignof(std::max_align_t);
    };
    const auto startPending = [&pending, &lastBytes, &kept, perRow](size_t text) {
        pending = Texts();
        pending.rows.reserve(kBatchRows);
        if (kept) {
            pending.bytes =
                BatchTexts::inBlock(std::max(MappedBlock::kGrain, text + perRow + alignof(std::max_align_t)));
        } else {
            pending.bytes = BatchTexts::onHeap(std::max(lastBytes + lastBytes / 8, kFirstBatchBytes));
        }
    };
    const auto sendPending = [&] {
        lastBytes = pending.bytes.size();
        batches.push_back(QtConcurrent::run(&pool, [batch = std::move(pending), &name, &startBatch, skipped]() mutable {
            return decodeBatch<Record>(std::move(batch), name, startBatch, skipped != nullptr);
        }));
    };
    size_t total = 0;
    c.forEachFirstText(sql, args, [&](std::optional<std::string_view> text) {
        const size_t size = text ? text->size() : 0;
        const bool full = pending.bytes.blocked() ? !roomFor(size) : pending.rows.size() == kBatchRows;
        if (full) {
            sendPending();
            startPending(size);
        }
        typename Texts::Row row;
        if (text) {
            row = {pending.bytes.size(), size, true};
            pending.bytes.append(*text);
        }
        pending.rows.push_back(row);
        ++total;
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
        first += decoded.rows;
    };
    // The batches in row order: the first failure met is the first bad row's.
    for (QFuture<Decoded<Record>>& batch : batches) {
        batch.waitForFinished();
        take(batch.takeResult());
    }
    // The last rows, fewer than a batch, on this thread while nothing else is left to do.
    take(decodeBatch<Record>(std::move(pending), name, startBatch, skipped != nullptr));
    return records;
}

}  // namespace corvel
