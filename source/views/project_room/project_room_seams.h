#pragma once
// What the report and briefing screens need of the room analytics, which
// live elsewhere: the analytics dashboard widget and the report's PDF
// builder. The composition root installs the real objects; until then the
// dashboard is a placeholder and the PDF holds the briefing pages only.
#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

#include "common/sink_slot.h"
#include "models/chat_message.h"
#include "models/group/group_type.h"
#include "models/project_room.h"
#include "models/room_main.h"

class QWidget;
namespace lib_korv_ui {
class DialogHandle;
}

struct ReportPdfRequest {
    QList<ProjectRoomBriefing> briefings;
    GroupType groupType = GroupType::UNDEFINED;
    bool includeBriefings = true;
    QList<ChatMessagePtr> messages;
    RoomMainPtr room;
    std::optional<ProjectRoomActivity> activity;
    bool includeActivityReport = true;
};

class RoomAnalyticsSink : public SinkSlot<RoomAnalyticsSink> {
public:
    static constexpr const char* kSinkName = "RoomAnalyticsSink";
    virtual ~RoomAnalyticsSink() = default;
    // The room analytics dashboard for the report page's activity tab.
    virtual QWidget* createDashboard(RoomMainPtr room, QList<ChatMessagePtr> messages, GroupType groupType);
    // The bytes of an A4 PDF; throws std::runtime_error on a failure.
    virtual QCoro::Task<QByteArray> buildReportPdf(ReportPdfRequest request);
};

namespace project_room_files {
// Runs of characters other than ASCII letters, digits, "_" and Hangul
// syllables become one "_".
QString safeFileStem(const QString& name);
// The briefing file: "브리핑_<room>_<date>.pdf" (room code when the name is blank).
QString briefingFileName(const RoomMain& room, const QString& date);
// The report file: "<room>_활동보고서.pdf" ("room" when the stem is empty).
QString reportFileName(const RoomMain& room);
// Writes the bytes to the NFC form of the path, replacing a file there;
// throws std::runtime_error with the reason on a failure.
void writeBytes(const QString& path, const QByteArray& bytes);
}  // namespace project_room_files

namespace project_room_ui {
// These screens' snack bar: a new one replaces the one they showed before.
// Asks where to save (the name proposed) and writes the bytes there; nothing
// when the user cancels. Bound to context; throws when writing fails.
QCoro::Task<void> saveThroughDialog(QWidget* context, QString title, QString proposedName, QByteArray bytes);
void replaceSnack(std::shared_ptr<lib_korv_ui::DialogHandle>& current, QWidget* context, const QString& text);
}  // namespace project_room_ui
