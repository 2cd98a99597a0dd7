#pragma once
// A room's pictures and videos as the media viewer lists them (sender names,
// bundle keys, optimistic codes, blocked files left out, in a stable order),
// and opening the viewer on the picture or video the user tapped.
#include <functional>

#include <QList>
#include <QString>

#include "common/korv_json.h"
#include "common/sink_slot.h"
#include "models/korv_chat_data.h"

class QWidget;

// The media viewer (a window of its own on the desktop).
class ChatMediaViewerSink : public SinkSlot<ChatMediaViewerSink> {
public:
    static constexpr const char* kSinkName = "ChatMediaViewerSink";
    virtual ~ChatMediaViewerSink() = default;
    // roomCode and groupCode are empty outside the desktop viewer.
    virtual void openMediaViewer(QWidget* context, QList<korv::Json> items, int index,
                                 std::function<void(const QString& msgCode)> onJumpToMessage, const QString& roomCode,
                                 const QString& groupCode) {
        notWired("openMediaViewer");
    }
};

class ChatMediaGallery {
public:
    // Pictures and videos of the messages (newest first), blocked files left out, sorted.
    static QList<korv::Json> buildRoomMedia(const QList<ChatMessagePtr>& messages, const QString& groupCode);
    // Opens the viewer on picture or video fileIndex of message (limited to its media).
    static void openRoomMediaViewer(const KorvChatDataPtr& chatData, QWidget* context, int fileIndex,
                                    const QList<ChatMessagePtr>& messages,
                                    std::function<void(const QString& msgCode)> onJumpToMessage,
                                    const ChatMessagePtr& message);

    static QList<korv::Json> _buildImageList(const QList<ChatMessagePtr>& messages, const QString& groupCode);
    static QList<korv::Json> _buildVideoList(const QList<ChatMessagePtr>& messages, const QString& groupCode);
    static QList<korv::Json> _buildDesktopVideoList(const QList<ChatMessagePtr>& messages, const QString& groupCode);
    // By message code as an integer (0 when not a number), code text, content
    // type, "fileindex", then "file".
    static bool compareMediaViewerItems(const korv::Json& a, const korv::Json& b);
};
