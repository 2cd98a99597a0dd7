#include "services/chat_send/share_completion.h"

#include <QFileInfo>
#include <QStringDecoder>
#include <QUrl>

#include "common/debug_log.h"
#include "lib_data/localization/korv_localization.h"
#include "library_statusManager/korv_interface_provider.h"
#include "models/chat_message.h"
#include "platform/net_errors.h"
#include "services/chat_send/chat_message_send.h"
#include "services/chat_send/file_send_start.h"
#include "services/chat_send/room_creation.h"
#include "services/chat_send/json_field.h"

using korv::Json;


QString decodeSharedPath(const QString& path) {
    const QByteArray decoded = QByteArray::fromPercentEncoding(path.toUtf8());
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(decoded);
    return utf8.hasError() ? path : text;
}

std::optional<PickedFile> pickedFileFromPath(const QString& path) {
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile() || !info.isReadable()) return std::nullopt;
    PickedFile f;
    f.path = path;
    f.name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    f.size = info.size();
    return f;
}

QString sharedItemText(const Json& item) {
    QString text = jsonField(item, "message");
    const QString path = jsonField(item, "path");
    if (!path.isEmpty() && path != text) text += QLatin1Char('\n') + path;
    return text;
}

namespace share_completion_detail {

bool isTextType(const QString& type) { return type == QLatin1String("text") || type == QLatin1String("url"); }
QString codeOf(const KorvChatDataPtr& room) {
    const RoomMainPtr r = room->getRoomInfo();
    return r ? r->roomcode : QString();
}
bool isNewRoom(const KorvChatDataPtr& room) { return !isServerRoomCode(codeOf(room)); }

void checkFilePermission() {
    // The desktop grants file access to the program; there is nothing to ask.
    qaivDebugPrint(QStringLiteral("checkFilePermission() status: granted"));
}

QCoro::Task<SendResult> sendText(QWidget* context, KorvChatDataPtr room, User user, QString text, bool isNew) {
    SendMessageOptions o;
    o.message = text;
    o.isNew = isNew;
    o.silentBlock = true;
    co_return co_await apiQaivSendMessage(context, user, room, o);
}

}  // namespace share_completion_detail

using namespace share_completion_detail;

QCoro::Task<ShareReport> share_completion(QWidget* context, KorvChatDataPtr room, User user, ChatMessagePtr message,
                                          std::optional<QList<Json>> items, ShareCompletionOptions o) {
    QList<SendResult> results;
    if (!mayContinue(o.canContinue)) co_return ShareReport();
    const QString me = KORV_INTERFACE_PROVIDER::instance().loginUserInfo().userCode;
    if (user.userCode != me && user.userCode != QLatin1String("1")) {
        results << SendResult::aborted(QStringLiteral("not_authorized"), codeOf(room));
        co_return ShareReport(results);
    }
    {
        Json shown = Json::array();
        for (const Json& i : items.value_or(QList<Json>())) shown.push_back(i);
        qaivDebugPrint(QStringLiteral("share_completion ") + QString::fromStdString(shown.dump()));
    }
    if (!message && !items) {
        results << SendResult::aborted(QStringLiteral("no_content"), codeOf(room));
        co_return ShareReport(results);
    }
    bool isNew = isNewRoom(room);
    if (message) {
        SendMessageOptions f;
        f.chatMessage = message;
        f.isNew = isNew;
        f.silentBlock = true;
        const SendResult forwarded = co_await apiQaivSendMessage(context, user, room, f);
        results << forwarded;
        co_return ShareReport(results);
    }
    const QList<Json> list = *items;
    const bool previewed = o.previewedFiles && !o.previewedFiles->isEmpty();
    if (!previewed) {
        int counter = 1;
        for (const Json& item : list) {
            const QString type = jsonField(item, "type");
            const QString path = jsonField(item, "path");
            const bool isFile = QFileInfo(path).isFile() || (!isTextType(type) && !path.isEmpty());
            if (isFile) {
                checkFilePermission();
                if (!mayContinue(o.canContinue)) break;
                const QString decoded = decodeSharedPath(path);
                QList<PickedFile> one;
                if (const auto picked = pickedFileFromPath(decoded)) {
                    one << *picked;
                } else {
                    const bool contentUri = path.startsWith(QLatin1String("content://"));
                    qaivDebugPrint(QStringLiteral("⚠️ [share file] 파일 접근 실패: ") + path + QStringLiteral(" (decoded: ") +
                                   decoded + QStringLiteral(", isContentUri: ") + (contentUri ? "true" : "false") +
                                   QStringLiteral(", mimeType: ") + jsonField(item, "mimeType") + QLatin1Char(')'));
                    // Reported with the share's outcome, never dropped silently.
                    results << SendResult::failure(kUnreadableFileReason + QStringLiteral(": ") +
                                                       decoded.mid(decoded.lastIndexOf(QLatin1Char('/')) + 1),
                                                   codeOf(room), false);
                }
                FileSendOptions fo;
                fo.isNew = isNew;
                co_await apipickFiles_or_shareStart(context, room, one, fo);
                isNew = isNewRoom(room);
                const QString caption = jsonField(item, "message");
                if (!caption.isEmpty() && counter == list.size()) {
                    results << co_await sendText(context, room, user, caption, isNew);
                }
            } else if (isTextType(type)) {
                results << co_await sendText(context, room, user, sharedItemText(item), isNew);
            } else {
                continue;
            }
            ++counter;
        }
        co_return ShareReport(results);
    }

    if (o.reuseAttachmentMessages && !o.reuseAttachmentMessages->isEmpty()) {
        if (isNew) {
            try {
                co_await rehydratePrivateRoomFromServer(room);
                isNew = isNewRoom(room);
            } catch (...) {
                qaivDebugPrint(QStringLiteral("[shareTofriend] 방 회복 실패 — 신규 생성으로 진행: ") +
                               korv::errorText(std::current_exception()));
            }
        }
        for (const ChatMessagePtr& reuse : *o.reuseAttachmentMessages) {
            if (!mayContinue(o.canContinue)) co_return ShareReport(results);
            SendMessageOptions f;
            f.chatMessage = reuse;
            f.isNew = isNew;
            f.silentBlock = true;
            results << co_await apiQaivSendMessage(context, user, room, f);
            isNew = isNewRoom(room);
        }
    } else {
        if (!mayContinue(o.canContinue)) co_return ShareReport(results);
        FileSendOptions fo;
        fo.bundleImages = o.bundleImages;
        fo.isNew = isNew;
        fo.collectResults = o.collectAttachmentResults;
        co_await apipickFiles_or_shareStart(context, room, *o.previewedFiles, fo);
        if (o.collectAttachmentResults) results << *o.collectAttachmentResults;
    }
    isNew = isNewRoom(room);
    QStringList texts;
    for (const Json& item : list) {
        if (!mayContinue(o.canContinue)) co_return ShareReport(results);
        const QString type = jsonField(item, "type");
        const QString text = isTextType(type) ? sharedItemText(item) : jsonField(item, "message");
        if (!text.trimmed().isEmpty() && !texts.contains(text)) texts << text;
    }
    for (const QString& text : texts) {
        if (!mayContinue(o.canContinue)) break;
        results << co_await sendText(context, room, user, text, isNew);
    }
    co_return ShareReport(results);
}
