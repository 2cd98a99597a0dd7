#pragma once
// Pool helpers shared by the record providers (not for callers).
#include <algorithm>
#include <optional>

#include <QList>
#include <QString>
#include <QStringList>

#include "common/korv_json.h"
#include "models/json_read.h"

namespace edr_provider_detail {

// Logs the message in the record area (unless told not to) and throws it.
[[noreturn]] void edrFail(const QString& message, bool log = true);

template <class T>
void edrDropDeleted(QList<T>& pool) {
    pool.removeIf([](const T& r) { return r.del_yn == QLatin1String("Y"); });
}

template <class T>
void edrSortNewestFirst(QList<T>& pool) {
    std::stable_sort(pool.begin(), pool.end(), [](const T& a, const T& b) { return a.modifydate > b.modifydate; });
}

template <class T>
void edrSortByDisplayOrder(QList<T>& pool) {
    std::stable_sort(pool.begin(), pool.end(), [](const T& a, const T& b) { return a.displayorder < b.displayorder; });
}

// The newest live record of the whole pool; the pool loses its deleted
// records and is left newest first.
template <class T>
std::optional<T> edrNewestOf(QList<T>& pool) {
    if (pool.isEmpty()) return std::nullopt;
    edrDropDeleted(pool);
    edrSortNewestFirst(pool);
    if (pool.isEmpty()) return std::nullopt;
    return pool.first();
}

// The same for one document's records (an empty code: the whole pool).
template <class T, class DocumentOf>
std::optional<T> edrNewestOfDocument(QList<T>& pool, const QString& edrCode, DocumentOf documentOf) {
    if (pool.isEmpty()) return std::nullopt;
    edrDropDeleted(pool);
    if (edrCode.isEmpty()) return edrNewestOf(pool);
    QList<T> mine;
    for (const T& r : pool) {
        if (documentOf(r) == edrCode) mine << r;
    }
    edrSortNewestFirst(mine);
    if (mine.isEmpty()) return std::nullopt;
    return mine.first();
}

template <class T>
std::optional<T> edrFindByNo(const QList<T>& pool, const QString& no) {
    for (const T& r : pool) {
        if (r.no == no) return r;
    }
    return std::nullopt;
}

template <class T>
void edrRemoveByNo(QList<T>& pool, const QString& no) {
    pool.removeIf([&no](const T& r) { return r.no == no; });
}

template <class T>
void edrReplaceByNo(QList<T>& pool, const T& record) {
    for (T& r : pool) {
        if (r.no == record.no) {
            r = record;
            return;
        }
    }
}

template <class T>
QStringList edrCodesOf(const QList<T>& pool) {
    QStringList out;
    out.reserve(pool.size());
    for (const T& r : pool) out << r.no;
    return out;
}

// The position a create answered under "displayOrder" (0 when absent).
inline int edrDisplayOrderOf(const korv::Json& answer) {
    const korv::Json* v = korv::json::member(answer, "displayOrder");
    if (!v || !v->is_number_integer()) return 0;
    return static_cast<int>(v->get<std::int64_t>());
}

}  // namespace edr_provider_detail
