#pragma once
// Bytes staged in a box before upload, the answer drafts kept on this device,
// and the rule of which answer requests a sender may withdraw.
#include <optional>
#include <set>

#include <QByteArray>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <qcoro/qcorotask.h>

#include "common/korv_json.h"
#include "views/desktop_main/box/models/box_main.h"

struct PendingAttachment {
    QByteArray bytes;
    QString fileName;
};

// Memory only: lost at exit, dropped at logout.
class PendingAttachments {
public:
    static QString put(QByteArray bytes, QString fileName);
    static std::optional<PendingAttachment> get(const QString& key);
    static void release(const QString& key);
    // Drops keys not kept that were staged a minute or more ago.
    static void retainOnly(const std::set<QString>& keep);
    static void clear();
    static int count();
    static const QRegularExpression& pendingIdRe();
};

class BoxResponseDraftStore {
public:
    static std::optional<korv::Json> peek(const QString& boxcode, const QString& rescode);
    static QCoro::Task<void> clear(QString boxcode, QString rescode);
    static QCoro::Task<void> clearAll();
    // The draft folder of a response; none for a code that is neither digits
    // nor a temporary code (never a path that could leave the draft root).
    static std::optional<QString> dirFor(const QString& rescode);
    static QString draftRoot();
};

bool canCancelResponseRequest(int activeRequestCount, const QString& boxDelYn, const std::optional<QString>& boxStatus,
                              const QString& boxType, bool userOwnsBox, const QString& rescode,
                              const QString& responseDelYn, const QString& responseStatus);
QList<BoxResponsePtr> activeResponseRequests(const QList<BoxResponsePtr>& responses);
