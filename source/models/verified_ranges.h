#pragma once
// Verified message ranges: per group and room, the stretch of codes the
// server confirmed to be complete locally; the missing-message check that
// asks the server about a room's tail, and the count check that confirms or
// fills a room hole.
#include <memory>
#include <optional>

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

class ChatMessage;
using ChatMessagePtr = std::shared_ptr<ChatMessage>;

struct VerifiedRange {
    qint64 oldest = 0;
    qint64 newest = 0;
    bool operator==(const VerifiedRange&) const = default;
};

QCoro::Task<void> saveVerifiedMessageRange(QString groupCode, QString roomCode, qint64 oldest, qint64 newest);
QCoro::Task<std::optional<VerifiedRange>> loadVerifiedMessageRange(QString groupCode, QString roomCode);
void clearVerifiedMessageRange(const QString& groupCode, const QString& roomCode);
// Forgets the ranges held in memory (the stored ones go with the preferences).
void clearVerifiedRangesInMemory();

// Asks the server whether messages are missing in the room's shown tail and
// stores those that are; answers them.
QCoro::Task<QList<ChatMessagePtr>> checkAndSyncMissingMessages(QString groupCode, QString roomCode, QString userCode,
                                                               bool bypassAdvisory = false);
// Confirms (closes) the room's hole when the server holds no more messages in
// it than are stored, else stores them; true when the hole was closed.
QCoro::Task<bool> verifyRoomHoleByCount(QString roomCode, QList<ChatMessagePtr>* roomMessages);
