#include "library_widgets/attachment_preview/send_files_action.h"

#include <QFileDialog>
#include <QPointer>
#include <qcoro/qcorosignal.h>

#include "common/debug_log.h"
#include "lib_data/localization/korv_localization.h"
#include "library_statusManager/korv_interface_provider.h"
#include "models/room_main.h"
#include "services/chat_send/share_to_friend.h"

QCoro::Task<void> sendFilesToRoom(QWidget* context, KorvChatDataPtr chat) {
    const RoomMainPtr room = chat ? chat->getRoomInfo() : nullptr;
    if (!room) co_return;
    QPointer<QWidget> ctx(context);
    // The picker is window-modal and awaited: the event loop keeps running.
    auto* dialog = new QFileDialog(context, korv_localization::getLocalizedLabel(QStringLiteral("chat_send_files")));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setWindowModality(Qt::WindowModal);
    QStringList picked;
    QObject::connect(dialog, &QFileDialog::filesSelected, dialog, [&picked](const QStringList& files) { picked = files; });
    dialog->open();
    co_await qCoro(dialog, &QDialog::finished);
    if (!ctx || picked.isEmpty()) co_return;
    QList<korv::Json> items;
    for (const QString& path : picked) items << korv::Json{{"type", "file"}, {"path", path.toStdString()}};
    ShareToFriendOptions options;
    options.datalist = items;
    options.targetRoomCode = room->roomcode;
    options.canContinue = [ctx] { return !ctx.isNull(); };
    const ShareToFriendResult result =
        co_await shareTofriend(ctx, KORV_INTERFACE_PROVIDER::instance().loginUserInfo(), options);
    qaivDebugPrint(QStringLiteral("[sendFilesToRoom] room=") + room->roomcode + QStringLiteral(" result=") +
                   QString::number(static_cast<int>(result)));
}
