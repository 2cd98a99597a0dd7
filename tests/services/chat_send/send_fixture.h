#pragma once
// A signed-in chat session (real database file) sending to the loopback
// server's REST routes, with the pipeline's screens replaced by a recorder.
#include <QFile>
#include <QImage>

#include "lib_data/chat_outbox/chat_outbox_service.h"
#include "lib_data/upload_semaphore.h"
#include "models/chat_message.h"
#include "models/message_pool.h"
#include "models/room_main.h"
#include "platform/secret_store.h"
#include "services/auth_service/token_store.h"
#include "services/chat_send/chat_send_ui.h"
#include "services/chat_send/chat_upload_progress_registry.h"
#include "support/pools_over_rest_fixture.h"

namespace chatsendtest {

// Uploads carry the token store's token: user 7's, valid for an hour.
inline void installUploadToken() {
    auto storage = std::make_shared<korv::MemorySecretStore>();
    storage->put(TokenStore::kAccessKey, QStringLiteral("tok-7"));
    storage->put(TokenStore::kRefreshKey, QStringLiteral("ref"));
    const auto at = korv::nowMicros() + std::chrono::hours(1);
    storage->put(TokenStore::kExpiresKey,
                 QString::number(std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count()));
    TokenStore::resetForTesting(storage);
}

struct RecordingUi : ChatSendUiSink {
    QStringList alerts;
    QStringList clipboard;
    QStringList outcomes;
    int kicked = 0;
    int createFailed = 0;
    int progressStarted = 0;
    std::optional<FilePreviewAnswer> previewAnswer;
    QList<QList<PickedFile>> previewed;
    std::optional<SharePickerAnswer> pickerAnswer;

    void alert(const QString&, const QString& text) override { alerts << text; }
    void setClipboardText(const QString& text) override { clipboard << text; }
    bool handleKickedFromSend(const KorvChatDataPtr&) override {
        ++kicked;
        return true;
    }
    void popRoomCreateFailed(const KorvChatDataPtr&) override { ++createFailed; }
    void onRoomCreated(const KorvChatDataPtr&) override {}
    void refreshCurrentCIF(const QString&) override {}
    void focusComposer() override {}
    std::shared_ptr<ShareProgressHandle> startProgress(const QString&, const QString&) override {
        ++progressStarted;
        return nullptr;
    }
    QCoro::Task<std::optional<FilePreviewAnswer>> showFilePreview(QList<PickedFile> files, bool) override {
        previewed << files;
        co_return previewAnswer;
    }
    QCoro::Task<std::optional<SharePickerAnswer>> pickShareTargets(ChatMessagePtr) override { co_return pickerAnswer; }
    void showShareOutcome(const QString& text, bool) override { outcomes << text; }
};

class SendTest : public korvtest::ChatPoolOverRestTest {
protected:
    void SetUp() override {
        ChatPoolOverRestTest::SetUp();
        ChatSendUiSink::install(&ui);
        ChatUploadProgressRegistry::instance().clear();
        installUploadToken();
    }
    void TearDown() override {
        ChatSendUiSink::install(nullptr);
        ChatUploadProgressRegistry::instance().clear();
        TokenStore::resetForTesting(std::make_shared<korv::MemorySecretStore>());
        ChatPoolOverRestTest::TearDown();
    }

    // A group room of the session with these members.
    KorvChatDataPtr groupRoom(const QString& code, const QStringList& members = {"7", "8", "9"},
                              const QString& kind = QStringLiteral("0"), const QString& type = QStringLiteral("2")) {
        KorvChatDataPtr chat = addChat(code, type);
        chat->getRoomInfo()->private_ = kind;
        chat->getRoomInfo()->memberCodes = members;
        return chat;
    }
    static User me() { return KORV_INTERFACE_PROVIDER::instance().loginUserInfo(); }

    // Runs the task while moving the test clock on, for flows that pause between targets.
    template <class T>
    T runAdvancing(QCoro::Task<T> task) {
        auto pending = korv::startDetached(std::move(task));
        EXPECT_TRUE(korvtest::waitUntil([&] {
            if (!pending->isCompleted()) clock.advance(std::chrono::milliseconds(10));
            return pending->isCompleted();
        }, std::chrono::seconds(60)));
        if (pending->hasError()) std::rethrow_exception(std::get<2>(pending->result()));
        return std::get<1>(pending->result());
    }

    QString writeFile(const QString& name, const QByteArray& bytes) {
        const QString path = dir.file(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }
    QString writePng(const QString& name) {
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::red);
        const QString path = dir.file(name);
        image.save(path, "PNG");
        return path;
    }

    QList<ChatOutboxEntry> unsent() {
        return korvtest::run(SqliteChatOutboxRepository().listUnsent(QStringLiteral("7"), true));
    }

    RecordingUi ui;
};

}  // namespace chatsendtest
