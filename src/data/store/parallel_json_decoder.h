#pragma once

#include <QList>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "data/store/sql_value.h"

namespace corvel {

class SqliteConnection;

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

private:
    // None stands for a value that is not text.
    using Texts = std::vector<std::optional<std::string>>;
    struct Decoded {
        std::vector<Json> values;
        std::exception_ptr failure;  // the batch's first bad row; values then holds the rows before it
    };

    static Decoded decodeBatch(Texts texts, const std::string& what);
};

}  // namespace corvel
