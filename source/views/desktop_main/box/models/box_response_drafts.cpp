#include "views/desktop_main/box/models/box_response_drafts.h"

#include <map>

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtConcurrent>
#include <qcoro/qcorofuture.h>

#include "common/debug_log.h"
#include "lib_data/lib_korv_data_shared_preference.h"
#include "models/json_read.h"

namespace box_response_drafts_detail {

std::vector<std::pair<QString, PendingAttachment>>& store() {
    static std::vector<std::pair<QString, PendingAttachment>> staged;
    return staged;
}

qint64& sequence() {
    static qint64 next = 0;
    return next;
}

qint64 nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(korv::nowMicros().time_since_epoch()).count();
}

const QString kDraftName = QStringLiteral("box_response_draft");

// Removes the folder when it lies inside the root (after resolving links).
bool removeInside(const QString& root, const QString& dir) {
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    const QString canonicalDir = QFileInfo(dir).canonicalFilePath();
    if (canonicalRoot.isEmpty() || canonicalDir.isEmpty()) return true;  // nothing there
    if (!canonicalDir.startsWith(canonicalRoot + QLatin1Char('/'))) return false;
    return QDir(canonicalDir).removeRecursively();
}

bool removeRoot(const QString& root) {
    const QFileInfo info(root);
    if (!info.exists()) return true;
    if (info.isSymLink()) return QFile::remove(root);  // the link goes, never what it points at
    return QDir(root).removeRecursively();
}

}  // namespace box_response_drafts_detail

using namespace box_response_drafts_detail;

// ---- staged attachments

QString PendingAttachments::put(QByteArray bytes, QString fileName) {
    const QString key = QStringLiteral("p%1_%2").arg(nowMs()).arg(++sequence());
    store().emplace_back(key, PendingAttachment{std::move(bytes), std::move(fileName)});
    return key;
}

std::optional<PendingAttachment> PendingAttachments::get(const QString& key) {
    for (const auto& [k, v] : store()) {
        if (k == key) return v;
    }
    return std::nullopt;
}

void PendingAttachments::release(const QString& key) {
    auto& s = store();
    s.erase(std::remove_if(s.begin(), s.end(), [&](const auto& e) { return e.first == key; }), s.end());
}

void PendingAttachments::retainOnly(const std::set<QString>& keep) {
    auto& s = store();
    if (s.empty()) return;
    const qint64 now = nowMs();
    int orphans = 0;
    qint64 bytes = 0;
    s.erase(std::remove_if(s.begin(), s.end(),
                           [&](const auto& e) {
                               if (keep.count(e.first)) return false;
                               const QString digits = e.first.mid(1, e.first.indexOf(QLatin1Char('_')) - 1);
                               bool ok = false;
                               qint64 stagedAt = digits.toLongLong(&ok);
                               if (!ok) stagedAt = 0;
                               if (now - stagedAt <= 59999) return false;
                               ++orphans;
                               bytes += e.second.bytes.size();
                               return true;
                           }),
            s.end());
    if (orphans > 0) {
        qaivDebugPrint(QStringLiteral("[box-attach] 스윕: 고아 %1건 해제(%2MB), 잔존 %3건")
                           .arg(orphans)
                           .arg(static_cast<double>(bytes) / 1024.0 / 1024.0, 0, 'f', 1)
                           .arg(s.size()));
    }
}

void PendingAttachments::clear() {
    if (store().empty()) return;
    qaivDebugPrint(QStringLiteral("[box-attach] 보유 중이던 미업로드 첨부 %1건 해제").arg(store().size()));
    store().clear();
}

int PendingAttachments::count() { return static_cast<int>(store().size()); }

const QRegularExpression& PendingAttachments::pendingIdRe() {
    static const QRegularExpression re(QStringLiteral("p\\d{10,}_\\d+"));
    return re;
}

// ---- drafts

QString BoxResponseDraftStore::draftRoot() {
    // The program's own data folder: a logout empties this folder whole, so it
    // must never be one a user could have made (as a folder in Documents).
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/response_draft");
}

std::optional<QString> BoxResponseDraftStore::dirFor(const QString& rescode) {
    static const QRegularExpression digits(QStringLiteral("^\\d+$"));
    static const QRegularExpression temporary(QStringLiteral("^temporary_boxcode_\\d{5}$"));
    if (!digits.match(rescode).hasMatch() && !temporary.match(rescode).hasMatch()) return std::nullopt;
    return draftRoot() + QLatin1Char('/') + rescode;
}

std::optional<korv::Json> BoxResponseDraftStore::peek(const QString& boxcode, const QString& rescode) {
    const QString text = getKorvPreferString(kDraftName, boxcode, rescode);
    if (text.isEmpty()) return std::nullopt;
    try {
        const korv::Json stored = korv::Json::parse(text.toStdString());
        if (!stored.is_object()) throw std::runtime_error("draft is not a JSON object");
        const korv::Json* response = korv::json::member(stored, "response");
        if (!response) return std::nullopt;
        if (!response->is_object()) throw std::runtime_error("draft response is not a JSON object");
        return *response;
    } catch (const std::exception& e) {
        qaivDebugBOX(QStringLiteral("[draft-store] peek 실패: ") + QString::fromUtf8(e.what()));
    }
    return std::nullopt;
}

QCoro::Task<void> BoxResponseDraftStore::clear(QString boxcode, QString rescode) {
    removeKorvPreferRecord(kDraftName, boxcode, rescode);
    const std::optional<QString> dir = dirFor(rescode);
    if (!dir) {
        qaivDebugBOX(QStringLiteral("[draft-store] clear 실패: 응답 코드가 숫자가 아님(폴더는 지우지 않음) ") + rescode);
        co_return;
    }
    const QString root = draftRoot();
    const QString target = *dir;
    const bool removed = co_await QtConcurrent::run(removeInside, root, target);
    if (!removed) qaivDebugBOX(QStringLiteral("[draft-store] clear 실패: 초안 폴더 밖을 가리킴 ") + target);
}

QCoro::Task<void> BoxResponseDraftStore::clearAll() {
    removeKorvPreferByPrefix({kDraftName});
    const QString root = draftRoot();
    const bool removed = co_await QtConcurrent::run(removeRoot, root);
    if (!removed) qaivDebugBOX(QStringLiteral("[draft-store] clearAll 실패: ") + root);
}

// ---- withdrawing requests

bool canCancelResponseRequest(int activeRequestCount, const QString& boxDelYn, const std::optional<QString>& boxStatus,
                              const QString& boxType, bool userOwnsBox, const QString& rescode,
                              const QString& responseDelYn, const QString& responseStatus) {
    if (!userOwnsBox || boxType != QLatin1String("BOXMESSAGE") || boxDelYn == QLatin1String("Y")) return false;
    if (boxStatus && (*boxStatus == QLatin1String("CLOSED") || *boxStatus == QLatin1String("LOCKED"))) return false;
    static const QStringList open{QStringLiteral("UNREAD"), QStringLiteral("READ"), QStringLiteral("WORKING")};
    if (!open.contains(responseStatus) || responseDelYn == QLatin1String("Y")) return false;
    const auto code = korv::json::parseInt(QStringView(rescode));
    if (!code || *code <= 0) return false;
    return activeRequestCount > 1;
}

QList<BoxResponsePtr> activeResponseRequests(const QList<BoxResponsePtr>& responses) {
    QList<BoxResponsePtr> out;
    for (const BoxResponsePtr& r : responses) {
        if (r->del_yn == QLatin1String("Y")) continue;
        const auto code = korv::json::parseInt(QStringView(r->rescode));
        if (code && *code > 0) out << r;
    }
    return out;
}
