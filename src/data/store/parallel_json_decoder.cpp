#include "data/store/parallel_json_decoder.h"

#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <thread>

#include "core/format_error.h"
#include "data/store/sqlite_connection.h"
#include "data/store/store_json.h"

namespace corvel {

namespace {

// Rows per task: enough that a task costs far more than handing it over, few enough that every core gets work.
constexpr size_t kBatchRows = 2048;
// Past this, the memory allocator rather than the cores limits the gain.
constexpr int kMaxThreads = 8;

}  // namespace

ParallelJsonDecoder::Decoded ParallelJsonDecoder::decodeBatch(Texts texts, const std::string& what) {
    Decoded decoded;
    decoded.values.reserve(texts.size());
    try {
        for (auto& text : texts) {
            if (!text) {
                throw FormatError(what + " holds a value that is not text");
            }
            decoded.values.push_back(StoreJson::decode(*text, what));
            text.reset();
        }
    } catch (...) {
        decoded.failure = std::current_exception();
    }
    return decoded;
}

QList<Json> ParallelJsonDecoder::decodeFirstColumn(SqliteConnection& c, std::string_view sql, const SqlArgs& args,
                                                   std::string_view what) {
    const std::string name(what);
    // Declared before the pool: the pool's end waits for every task still running, and those fill these.
    std::vector<QFuture<Decoded>> batches;
    QThreadPool pool;
    pool.setMaxThreadCount(std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, kMaxThreads));
    Texts pending;
    pending.reserve(kBatchRows);
    size_t total = 0;
    c.forEachFirstText(sql, args, [&](std::optional<std::string_view> text) {
        pending.emplace_back(text ? std::optional<std::string>(std::in_place, *text) : std::nullopt);
        ++total;
        if (pending.size() == kBatchRows) {
            batches.push_back(QtConcurrent::run(&pool, &ParallelJsonDecoder::decodeBatch, std::move(pending), name));
            pending = Texts();
            pending.reserve(kBatchRows);
        }
    });
    QList<Json> records;
    records.reserve(static_cast<qsizetype>(total));
    const auto take = [&records](Decoded decoded) {
        for (Json& value : decoded.values) {
            records.push_back(std::move(value));
        }
        if (decoded.failure) {
            std::rethrow_exception(decoded.failure);
        }
    };
    // The batches in row order: the first failure met is the first bad row's.
    for (QFuture<Decoded>& batch : batches) {
        batch.waitForFinished();
        take(batch.takeResult());
    }
    // The last rows, fewer than a batch, on this thread while nothing else is left to do.
    take(decodeBatch(std::move(pending), name));
    return records;
}

}  // namespace corvel
