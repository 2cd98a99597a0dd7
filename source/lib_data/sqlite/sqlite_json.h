#pragma once
// Rows as JSON maps: binding a JSON value to a parameter and reading a result
// row into an object of column name to value.
#include "common/korv_json_fwd.h"

namespace korv::sqlite {

class Statement;

// Text, integer, real, bool (0/1) and null bind as themselves; objects and
// arrays bind as their JSON text.
void bindJson(Statement& stmt, int index, const Json& value);

// One column as JSON: INTEGER as integer, REAL as number, TEXT as string,
// NULL as null, BLOB as its bytes in a string.
Json columnJson(const Statement& stmt, int column);

// The current row as an object, columns in result order.
Json readRow(const Statement& stmt);

}  // namespace korv::sqlite
