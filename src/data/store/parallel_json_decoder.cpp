#include "data/store/parallel_json_decoder.h"

#include <algorithm>

#include "core/usable_cpus.h"

namespace corvel {

namespace {

// Past this, the memory allocator rather than the cores limits the gain.
constexpr int kMaxThreads = 8;

}  // namespace

int ParallelJsonDecoder::threadCount() {
    return std::min(UsableCpus::count(), kMaxThreads);
}

QList<Json> ParallelJsonDecoder::decodeFirstColumn(SqliteConnection& c, std::string_view sql, const SqlArgs& args,
                                                   std::string_view what) {
    return decodeFirstColumnAs<Json>(c, sql, args, what, [](Json&& value) { return std::move(value); });
}

}  // namespace corvel
