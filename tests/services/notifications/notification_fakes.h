#pragma once
// In-process stand-ins for the toast service and the window's navigation,
// recording what the notification layer asked of them.
#include <QList>
#include <QMap>

#include "library_statusManager/notification_navigation.h"
#include "models/korv_chat_data.h"
#include "models/room_main.h"
#include "platform/async.h"
#include "platform/desktop_toast_service.h"

namespace notif_test {

class FakeToastService : public korv::DesktopToastService {
public:
    struct Shown {
        quint32 id;
        korv::DesktopToastRequest request;
    };
    QList<Shown> shown;
    QMap<quint32, korv::DesktopToastRequest> open;
    QList<quint32> closedIds;
    bool refuse = false;

    QCoro::Task<bool> initialize(QString) override { co_return !refuse; }
    QCoro::Task<std::optional<quint32>> show(korv::DesktopToastRequest request) override {
        if (refuse) co_return std::nullopt;
        const quint32 id = _next++;
        shown << Shown{id, request};
        open.insert(id, request);
        co_return id;
    }
    void close(quint32 id) override {
        closedIds << id;
        open.remove(id);
    }
    void click(quint32 id) { Q_EMIT activated(id); }
    // The id of the open toast of a key, 0 when none.
    quint32 openIdOf(const QString& key) const {
        for (auto it = open.begin(); it != open.end(); ++it) {
            if (it->identifier == key) return it.key();
        }
        return 0;
    }

private:
    quint32 _next = 1;
};

class RecordingNavigation : public NotificationNavigation {
public:
    QList<NotificationRoomRequest> rooms;
    QList<NotificationReportRequest> reports;
    QStringList boxes;
    QStringList articles;
    bool navigator = true;
    bool mayLeave = true;

    bool hasNavigator() override { return navigator; }
    // While set, the leave question stays open until it completes.
    std::shared_ptr<korv::Signal> holdLeave;
    int leaveAsked = 0;

    QCoro::Task<bool> confirmLeave() override {
        ++leaveAsked;
        if (auto hold = holdLeave) co_await hold->wait();
        co_return mayLeave;
    }
    QCoro::Task<void> openRoom(NotificationRoomRequest request) override {
        rooms << request;
        co_return;
    }
    QCoro::Task<void> openBox(QString boxCode, QString, QString groupCode, QString responseCode, QString sketchUser) override {
        boxes << boxCode + QLatin1Char('|') + groupCode + QLatin1Char('|') + responseCode + QLatin1Char('|') + sketchUser;
        co_return;
    }
    QCoro::Task<void> openBoardArticle(QString articleId, qint64 boardId, QString groupCode, std::optional<qint64> commentId,
                                       QString) override {
        articles << articleId + QLatin1Char('|') + QString::number(boardId) + QLatin1Char('|') + groupCode +
                        QLatin1Char('|') + (commentId ? QString::number(*commentId) : QStringLiteral("none"));
        co_return;
    }
    void openProjectRoomReport(NotificationReportRequest request) override { reports << request; }
    int groupLists = 0;
    void moveToGroupList() override { ++groupLists; }
    QString openedRoomCode(int i) const { return rooms.at(i).chat->getRoomInfo()->roomcode; }
};

}  // namespace notif_test
