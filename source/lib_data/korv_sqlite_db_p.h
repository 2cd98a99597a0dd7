#pragma once
// Helpers shared by the implementation files of KorvDatabaseHelper.
#include <exception>
#include <functional>
#include <vector>

#include <QString>
#include <QStringList>

#include "common/korv_json_fwd.h"

namespace korv::sqlite {
class Database;
class Statement;
}

namespace korv_db_detail {

QString errorText(const std::exception& e);
// The interface provider's sub-window flag.
bool providerIsSubWindow();
// Runs one statement; on failure calls onError with the error text.
bool runGuarded(korv::sqlite::Database& db, const QString& sql, const std::function<void(const QString&)>& onError);
// Column names of a table; empty when the table does not exist.
QStringList tableColumns(korv::sqlite::Database& db, const QString& table);

// Reads every remaining row of a statement as JSON objects.
std::vector<korv::Json> readAll(korv::sqlite::Statement& stmt);
// The next row of a statement, none when it has no more.
std::optional<korv::Json> firstRow(korv::sqlite::Statement& stmt);
// Escapes LIKE wildcards of a literal text for "LIKE ? ESCAPE '\\'".
QString escapeLike(const QString& text);

}  // namespace korv_db_detail
