#include "data/store/parallel_json_decoder.h"

#include <algorithm>
#include <exception>
#include <thread>
#include <vector>

#include "core/format_error.h"
#include "data/store/store_json.h"

namespace corvel {

namespace {

// Below this many rows a thread costs more to start than it saves.
constexpr size_t kRowsPerThread = 2048;
// Past this, the memory allocator rather than the cores limits the gain.
constexpr size_t kMaxThreads = 8;

}  // namespace

void ParallelJsonDecoder::decodeRange(SqlRows& rows, std::string_view what, size_t begin, size_t end, Json* out) {
    for (size_t i = begin; i < end; ++i) {
        const auto* text = rows[i].at(0).textPtr();
        if (!text) {
            throw FormatError(std::string(what) + " holds a value that is not text");
        }
        out[i] = StoreJson::decode(*text, what);
        rows[i] = SqlRow(nullptr, {});
    }
}

QList<Json> ParallelJsonDecoder::decodeFirstColumn(SqlRows rows, std::string_view what) {
    QList<Json> records(static_cast<qsizetype>(rows.size()));
    Json* out = records.data();
    const size_t hardware = std::max<size_t>(1, std::thread::hardware_concurrency());
    const size_t threads = std::clamp<size_t>(rows.size() / kRowsPerThread, 1, std::min(hardware, kMaxThreads));
    if (threads == 1) {
        decodeRange(rows, what, 0, rows.size(), out);
        return records;
    }
    // Each slice keeps its own first failure; the slices run in row order, so the first failed slice holds the
    // failure of the first bad row.
    const size_t slice = (rows.size() + threads - 1) / threads;
    std::vector<std::exception_ptr> failures(threads);
    std::vector<std::thread> workers;
    workers.reserve(threads - 1);
    const auto run = [&rows, what, slice, out, &failures](size_t index) {
        const size_t begin = index * slice;
        const size_t end = std::min(rows.size(), begin + slice);
        try {
            decodeRange(rows, what, begin, end, out);
        } catch (...) {
            failures[index] = std::current_exception();
        }
    };
    try {
        for (size_t i = 1; i < threads; ++i) {
            workers.emplace_back(run, i);
        }
    } catch (...) {
        // No thread to be had: what was not started is decoded here.
        for (size_t i = workers.size() + 1; i < threads; ++i) {
            run(i);
        }
    }
    run(0);
    for (auto& worker : workers) {
        worker.join();
    }
    for (const auto& failure : failures) {
        if (failure) {
            std::rethrow_exception(failure);
        }
    }
    return records;
}

}  // namespace corvel
