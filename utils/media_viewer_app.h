#pragma once
// The desktop media viewer in the program: the real-time link's media events,
// the chat room's, the reply thread's and the room image's picture taps reach
// the owner service (the room image field also picks and edits its photo),
// which opens the viewer window; the service's hooks reach this window's
// screens (alerts, share, jump, the information dialog).
#include <QPointer>

#include "library_communication/sinks/media_viewer_sink.h"
#include "library_widgets/reply_thread/reply_thread_sheet.h"
#include "library_widgets/room_image/room_image_editable_widget_vertical.h"
#include "services/chat_room/chat_media_gallery.h"

class QWidget;
class RootNavigator;

class AppMediaViewer : public MediaViewerSink,
                       public ChatMediaViewerSink,
                       public reply_thread::ReplyThreadMediaSink,
                       public RoomImageItemSink {
public:
    AppMediaViewer(QWidget* mainWindow, RootNavigator* navigator, bool subWindow);
    ~AppMediaViewer() override;

    void messageChanged(const korv::Json& data) override;
    void roomInformationChanged() override;
    void roomArrived(const QString& groupCode, const QString& roomCode, const QString& messageCode) override;

    void openMediaViewer(QWidget* context, QList<korv::Json> items, int index,
                         std::function<void(const QString& msgCode)> onJumpToMessage, const QString& roomCode,
                         const QString& groupCode) override;
    // The reply thread's and the room image field's pictures.
    void openMediaViewer(QWidget* context, korv::Json items, int index) override;
    QCoro::Task<std::optional<QString>> pickAndEditKorvPhoto(QWidget* context, std::function<bool()> stillCurrent) override;

    // Reply-thread entries ("file", "thumb", "type") as viewer attachment maps.
    static QList<korv::Json> replyThreadItems(const korv::Json& items);

private:
    QPointer<QWidget> _mainWindow;
    bool _subWindow = false;
    QMetaObject::Connection _language;
};
