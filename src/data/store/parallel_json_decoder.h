#pragma once

#include <QList>
#include <string_view>

#include "core/json.h"
#include "data/store/sql_row.h"

namespace corvel {

// Decodes the JSON text of the first column of many rows, spread over the machine's cores: a large catalogue
// spends most of its loading time building JSON values, and one thread would leave the other cores idle.
class ParallelJsonDecoder {
public:
    // The values in row order. A value that is not text or not JSON raises FormatError, the first such row's in
    // row order, as a decoding on one thread would; what names the column in the message. Each row's text is let
    // go once decoded, so the texts and the values of a large table are not all held at once.
    static QList<Json> decodeFirstColumn(SqlRows rows, std::string_view what);

private:
    static void decodeRange(SqlRows& rows, std::string_view what, size_t begin, size_t end, Json* out);
};

}  // namespace corvel
