#pragma once
// A signed-in session with a real database, the loopback server for REST and
// files, scripted dialogs, recording launchers and a recording stand-in for the
// screens the room's actions open, plus one held room "R1" of group "100".
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QWidget>

#include "lib_data/file_cache_manager.h"
#include "lib_data/transfer_helper_downloads.h"
#include "library_statusManager/notifications_provider.h"
#include "library_widgets/progress/korv_progress_hud.h"
#include "library_widgets/shell/korv_launchers.h"
#include "platform/file_launcher.h"
#include "services/multi_window/attachment_expiry_service.h"
#include "services/multi_window/desktop_download_tracker.h"
#include "support/chat_pool_fixture.h"
#include "support/log_capture.h"
#include "support/loopback_rest.h"
#include "support/loopback_server.h"
#include "support/rest_fixture.h"
#include "support/rest_server.h"
#include "support/scripted_dialogs.h"
#include "views/chat_room/actions/chat_room_action_screens.h"

namespace korvtest {

class RecordingRoomScreens : public chat_room_actions::ChatRoomActionScreens {
public:
    QStringList calls;
    bool reanalyzable = false;
    std::optional<QString> noticeArticle;
    korv::Json lastCall;
    QString lastCallGroup;
    QList<ChatMessagePtr> lastReplies;

    void openMessageArticle(QWidget*, ChatMessagePtr m, std::shared_ptr<KorvChatData>) override {
        calls << QStringLiteral("article:") + m->msgcode;
    }
    void openReplyThread(QWidget*, QList<ChatMessagePtr> replies, QString, ChatMessagePtr,
                         std::function<void(QString)>) override {
        lastReplies = replies;
        calls << QStringLiteral("replies");
    }
    bool canRequestReanalyze(const ChatMessage&) override { return reanalyzable; }
    QCoro::Task<void> openReanalyzeSheet(QWidget*, ChatMessagePtr m, std::optional<QStringList> targets) override {
        calls << QStringLiteral("reanalyze:") + (targets ? targets->join(QLatin1Char(',')) : QStringLiteral("none"));
        co_return;
    }
    void requestOutgoingCall(QWidget*, std::shared_ptr<User>, korv::Json call, QString group) override {
        lastCall = call;
        lastCallGroup = group;
        calls << QStringLiteral("call");
    }
    QCoro::Task<std::optional<QString>> registerNotice(QString msgCode, QString, QString) override {
        calls << QStringLiteral("notice:") + msgCode;
        co_return noticeArticle;
    }
};

class RecordingFiles : public korv::FileLauncher {
public:
    QCoro::Task<void> open(QString path) override {
        opened << path;
        if (failOpen) throw std::runtime_error("no application");
        co_return;
    }
    QCoro::Task<void> reveal(QString path) override {
        revealed << path;
        co_return;
    }
    QCoro::Task<void> share(QString path, QString, QString, QRect) override { co_return; }
    QStringList opened, revealed;
    bool failOpen = false;
};

class RecordingUrls : public UrlOpener {
public:
    bool canOpen(const QUrl&) override { return true; }
    bool open(const QUrl& url, Mode) override {
        opened << url.toString();
        return true;
    }
    QStringList opened;
};

class RoomActionsTest : public ChatPoolTest {
protected:
    void SetUp() override {
        ChatPoolTest::SetUp();
        useLoopbackRest(server);
        signInOverRest(rest, QStringLiteral("7"), QStringLiteral("100"));
        dialogs = ScriptedDialogs::install();
        chat_room_actions::ChatRoomActionScreens::install(&screens);
        korv::FileLauncher::setInstance(&files);
        UrlOpener::setInstance(&urls);
        NotificationsProvider::setContext(&window);
        lib_korv_ui::KorvProgress::dismissAll();
        transfer_helper::clearExpiredAttachmentUrlsForTesting();
        transfer_helper::defaultFileCache().emptyCache();
        AttachmentExpiryService::clearForTesting();
        DesktopDownloadTracker::clearForTesting();
        chat = addChat(QStringLiteral("R1"));
    }
    void TearDown() override {
        lib_korv_ui::KorvProgress::dismissAll();
        UrlOpener::setInstance(nullptr);
        korv::FileLauncher::setInstance(nullptr);
        chat_room_actions::ChatRoomActionScreens::install(nullptr);
        ScriptedDialogs::uninstall();
        korv::SharedHttpTransport::resetForTesting();
        ChatPoolTest::TearDown();
    }

    // A message of the room, pooled and in the room's list.
    ChatMessagePtr roomMsg(qint64 code, const QString& user = QStringLiteral("8"), const QString& text = QStringLiteral("hi")) {
        ChatMessagePtr m = msg(code, QStringLiteral("R1"), user, text);
        pool().append(m);
        chat->messages << m;
        return m;
    }
    ChatMessagePtr find(const QString& code) const {
        for (const auto& m : chat->messages) {
            if (m->msgcode == code) return m;
        }
        return nullptr;
    }
    QStringList snackTexts() const {
        QStringList out;
        for (const auto& d : dialogs->ofKind(lib_korv_ui::DialogKind::snackBar)) out << d->request.text;
        return out;
    }
    static korv::Json image(const QString& file, const QString& status = QString()) {
        korv::Json j = {{"file", file.toStdString()}};
        if (!status.isEmpty()) j["nsfw_status"] = status.toStdString();
        return j;
    }

    LoopbackServer server;
    RestServer rest{server};
    std::shared_ptr<ScriptedDialogs> dialogs;
    RecordingRoomScreens screens;
    RecordingFiles files;
    RecordingUrls urls;
    QWidget window;
    KorvChatDataPtr chat;
};

}  // namespace korvtest
