#include "models/project_room_operations.h"

#include "common/korv_time_text.h"
#include "lib_data/http_helpers/http_helper.h"
#include "models/room_main.h"
#include "models/room_operations.h"

bool RoomMain::hasNewBriefing() const {
    const auto latest = korv::parseDateTime(QStringView(briefingLatest));
    if (briefingLatest.isEmpty() || !latest) return false;
    const auto lastRead = korv::parseDateTime(QStringView(briefingLastRead));
    if (briefingLastRead.isEmpty() || !lastRead) return true;
    return *latest > *lastRead;
}

bool RoomMain::isProjectCreator() const {
    return private_ == QLatin1String("4") && projectRole == QLatin1String("creator");
}

namespace model_room {

QCoro::Task<std::optional<ProjectRoomActivity>> fetchProjectRoomActivity(QString roomCode) {
    const int offset = korv::localUtcOffsetMinutes(korv::nowMicros());
    auto client = HttpHelper::create();
    const auto answer = co_await client->getRoomActivity(roomCode, offset);
    if (!answer) co_return std::nullopt;
    co_return ProjectRoomActivity::fromMap(*answer);
}

QCoro::Task<ProjectRoomBriefingsResult> fetchProjectRoomBriefingsResult(QString roomCode) {
    auto client = HttpHelper::create();
    const BriefingsFetchResult fetched = co_await client->getBriefings(roomCode);
    ProjectRoomBriefingsResult out;
    for (const korv::Json& item : fetched.items) out.briefings << ProjectRoomBriefing::fromMap(item);
    out.statusCode = fetched.statusCode;
    out.failed = fetched.failed;
    co_return out;
}

QCoro::Task<QList<ProjectRoomBriefing>> fetchProjectRoomBriefings(QString roomCode) {
    const ProjectRoomBriefingsResult r = co_await fetchProjectRoomBriefingsResult(roomCode);
    co_return r.briefings;
}

QCoro::Task<std::optional<ProjectRoomMeta>> getProjectRoomMeta(QString roomCode, QString userCode) {
    auto client = HttpHelper::create();
    const auto answer = co_await client->getProjectRoomMeta(roomCode, userCode);
    if (!answer) co_return std::nullopt;
    co_return ProjectRoomMeta::fromMap(*answer);
}

QCoro::Task<std::optional<korv::Json>> triggerProjectRoomBriefing(QString roomCode, std::optional<QString> date) {
    auto client = HttpHelper::create();
    co_return co_await client->triggerBriefing(roomCode, date);
}

QCoro::Task<bool> markProjectRoomBriefingReadAll(std::shared_ptr<RoomMain> room) {
    // The mark moves only when the server agreed: a refused or lost request
    // leaves the briefing unread here too, so the notice stays.
    auto client = HttpHelper::create();
    const QString latest = room->briefingLatest;
    if (!co_await client->markBriefingReadAll(room->roomcode)) co_return false;
    if (!latest.isEmpty() && room->briefingLastRead != latest) {
        room->briefingLastRead = latest;
        co_await recordAndNotify(room, QStringLiteral("markProjectRoomBriefingReadAll"));
    }
    co_return true;
}

}  // namespace model_room
