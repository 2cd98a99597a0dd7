#include "views/chat_room/actions/chat_context_menu.h"

#include <algorithm>

#include <QClipboard>
#include <QDateTime>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include "common/debug_log.h"
#include "common/korv_json.h"
#include "common/staff_checks.h"
#include "lib_data/http_helpers/http_chat_helper.h"
#include "lib_data/lib_korv_data_shared_preference.h"
#include "lib_data/localization/korv_localization.h"
#include "lib_data/transfer_helper.h"
#include "lib_data/transfer_helper_downloads.h"
#include "library_communication/korv_communication_service_infomation.h"
#include "library_statusManager/emotion_interface_provider.h"
#include "library_statusManager/korv_interface_provider.h"
#include "library_widgets/foundation/korv_haptic.h"
#include "library_widgets/foundation/korv_icons.h"
#include "library_widgets/foundation/korv_theme.h"
#include "library_widgets/foundation/korv_ui_foundation.h"
#include "library_widgets/korv_dialogs.h"
#include "library_widgets/sheets/korv_bottom_sheet.h"
#include "library_widgets/shell/image_clipboard.h"
#include "models/chat_message.h"
#include "models/korv_chat_data.h"
#include "models/message_pool.h"
#include "models/room_main.h"
#include "models/user.h"
#include "platform/async.h"
#include "services/chat_message/chat_translation_service.h"
#include "services/chat_message/content_compatibility.h"
#include "services/chat_send/external_share.h"
#include "services/chat_send/share_to_friend.h"
#include "views/chat_room/actions/chat_room_action_screens.h"
#include "views/chat_room/actions/chat_room_await.h"

namespace chat_room_actions {

namespace menu_v2_detail {

constexpr int kReactionRowHeight = 48;
constexpr int kMenuRowHeight = 40;
constexpr int kMenuWidth = 240;
constexpr int kMenuPad = 6;
constexpr double kMenuRadius = 16;
constexpr QRgb kDarkMenuBg = 0xFF26272B;
constexpr QRgb kLightMenuBg = 0xFFFCFCFE;
constexpr QRgb kDarkMenuText = 0xFFE9EAED;
constexpr QRgb kCheckBlue = 0xFF1E88E5;

QString myCode() { return KORV_INTERFACE_PROVIDER::instance().loginUserInfo().userCode; }

bool isBlocked(const korv::Json& image) {
    const auto it = image.find("nsfw_status");
    return it != image.end() && it->is_string() && it->get<std::string>() == "blocked";
}

// The text the room shows for the message (its translation when one is shown).
QString shownText(const ChatMessage& m) {
    const QString text = m.isDeleted ? roomText("deleted_message") : m.message();
    return ChatTranslationService::instance().displayText(m.msgcode, text);
}

QPointer<ChatBubbleMenuPopup>& openPopup() {
    static QPointer<ChatBubbleMenuPopup> popup;
    return popup;
}

}  // namespace menu_v2_detail

const QStringList& chatQuickReactions() {
    static const QStringList reactions{QStringLiteral("❤️"), QStringLiteral("👍"), QStringLiteral("✅"),
                                       QStringLiteral("😆"), QStringLiteral("😲"), QStringLiteral("😢")};
    return reactions;
}

bool canCopyMessageImage(const ChatMessage& m, std::optional<int> index) {
    if (m.isDeleted || m.isProtected) return false;
    const auto& images = m.msgAttachmentImages;
    if (!index) return std::any_of(images.begin(), images.end(), [](const korv::Json& i) {
        return !menu_v2_detail::isBlocked(i);
    });
    if (*index < 0 || *index >= images.size()) return false;
    return !menu_v2_detail::isBlocked(images.at(*index));
}

std::vector<ChatMenuEntry> chatBubbleMenuEntries(const ChatBubbleMenuInput& in) {
    std::vector<ChatMenuEntry> rows;
    if (!in.message) return rows;
    const ChatMessage& m = *in.message;
    const bool deleted = m.isDeleted;
    const QString me = menu_v2_detail::myCode();
    const bool own = !me.isEmpty() && m.usercode == me;
    const int images = static_cast<int>(m.msgAttachmentImages.size());
    auto add = [&](const char* value, QString label, const char* icon, bool last = false) {
        rows.push_back({QString::fromLatin1(value), std::move(label), QString::fromLatin1(icon), last});
    };
    if (!deleted) {
        add("reply", roomText("reply_4"), "reply");
        if (in.bundleCopyText) {
            add("copy", roomText("coalesce_split_copy_one"), "content_copy");
            add("copy_bundle", roomText("coalesce_split_copy_all"), "copy_all");
        } else if (images == 0) {
            add("copy", roomText("copy_3"), "content_copy");
        } else if (canCopyMessageImage(m, in.imageIndex)) {
            add("copy", roomText("chat_copy_image"), "content_copy");
        }
        if (images == 1) {
            add("download_image", roomText("save_photo"), "cloud_download");
            if (in.clusterMembers && in.clusterMembers->size() > 1) {
                add("download_cluster_images",
                    korv_localization::getLocalizedLabelWithParams(
                        QStringLiteral("coalesced_photos_download_with_count"),
                        {{QStringLiteral("count"), QString::number(in.clusterMembers->size())}}),
                    "cloud_download");
            }
        } else if (images > 1) {
            add("download_images_all",
                korv_localization::getLocalizedLabelWithParams(QStringLiteral("bundle_download_with_count"),
                                                               {{QStringLiteral("count"), QString::number(images)}}),
                "cloud_download");
            add("download_images_zip", roomText("download_as_zip"), "archive");
        }
    }
    if (ChatRoomActionScreens::instance().canStartNewBoxFrom(m)) add("new_box_from_attachment", roomText("create_new_box"), "note_add");
    if (!deleted) {
        add("notice", roomText("announce"), "bookmark");
        add("share", roomText("share_2"), "upload");
        if (own && m.schedulesLoaded.value_or(true)) {
            add("schedule", m.korvSchedule.isEmpty() ? roomText("view_schedule") : roomText("add_to_schedule"), "calendar_today");
        }
    }
    const EditDeletePermission permission = m.canEditOrDelete(me);
    if (own && permission.canEdit && !deleted) add("edit", roomText("edit_2"), "edit");
    if (own && permission.canDelete) add("delete", roomText("delete_2"), "delete", true);
    if (!own && !deleted && !m.isProtected) add("report", roomText("moderation.report.menu.label"), "flag", true);
    if (isHALVEK_CREW_RND(me) && !deleted) add("pii_debug", roomText("privacy_scan"), "verified_user", true);
    return rows;
}

// ---- popup

ChatBubbleMenuPopup::ChatBubbleMenuPopup(bool showReactions, QSet<QString> given, std::vector<ChatMenuEntry> entries,
                                         bool isDark, QWidget* parent)
    : KorvRowsPopup((showReactions ? 6 : 0) + static_cast<int>(entries.size()), parent),
      _showReactions(showReactions),
      _given(std::move(given)),
      _entries(std::move(entries)),
      _isDark(isDark) {
    setAccessibleName(roomText("chat_bubble_menu"));
}

QSize ChatBubbleMenuPopup::sizeHint() const {
    const int reactions = _showReactions ? menu_v2_detail::kReactionRowHeight : 0;
    return {menu_v2_detail::kMenuWidth,
            2 * menu_v2_detail::kMenuPad + reactions +
                static_cast<int>(_entries.size()) * menu_v2_detail::kMenuRowHeight};
}

QRect ChatBubbleMenuPopup::rowRect(int row) const {
    using namespace menu_v2_detail;
    const int inner = width() - 2 * kMenuPad;
    if (row < reactionCount()) {
        const int cell = inner / 6;
        return {kMenuPad + row * cell, kMenuPad, cell, kReactionRowHeight};
    }
    const int top = kMenuPad + (_showReactions ? kReactionRowHeight : 0);
    return {kMenuPad, top + (row - reactionCount()) * kMenuRowHeight, inner, kMenuRowHeight};
}

void ChatBubbleMenuPopup::runRow(int row) {
    if (row < reactionCount()) {
        const QString emoji = chatQuickReactions().at(row);
        if (_given.contains(emoji)) return;  // already given: not tappable
        _chosen = QStringLiteral("reaction:") + emoji;
    } else if (row - reactionCount() < static_cast<int>(_entries.size())) {
        _chosen = _entries[row - reactionCount()].value;
    } else {
        return;
    }
    hide();
}

void ChatBubbleMenuPopup::paintEvent(QPaintEvent*) {
    using namespace menu_v2_detail;
    const lib_korv_ui::KorvTheme& t = lib_korv_ui::KorvTheme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(_isDark ? kDarkMenuBg : kLightMenuBg));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kMenuRadius, kMenuRadius);
    for (int i = 0; i < reactionCount(); ++i) {
        const QRect r = rowRect(i);
        const QString emoji = chatQuickReactions().at(i);
        p.setOpacity(_given.contains(emoji) ? 0.2 : 1.0);
        if (emoji == QStringLiteral("✅")) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor::fromRgba(kCheckBlue));
            p.drawEllipse(QPointF(r.center()), 12, 12);
            lib_korv_ui::paintMaterialIcon(p, QRectF(r.center().x() - 9, r.center().y() - 9, 18, 18), u"check",
                                           Qt::white, 18);
        } else {
            QFont f = lib_korv_ui::korvFont(24);
            f.setFamilies({QStringLiteral("Noto Color Emoji")});
            p.setFont(f);
            p.setPen(t.onSurface);
            p.drawText(r, Qt::AlignCenter, emoji);
        }
        p.setOpacity(1.0);
    }
    const QColor text = _isDark ? QColor::fromRgba(kDarkMenuText) : t.onSurface;
    const QColor icon = _isDark ? QColor::fromRgba(kDarkMenuText) : QColor(Qt::black);
    const QFont font = lib_korv_ui::korvFont(14);
    const QFontMetrics fm(font);
    for (int i = 0; i < static_cast<int>(_entries.size()); ++i) {
        const QRect r = rowRect(reactionCount() + i);
        const QRect content = r.adjusted(5, 0, -5, _entries[i].isLast ? 0 : -6);
        if (reactionCount() + i == _current) {
            p.setPen(Qt::NoPen);
            p.setBrush(t.onSurfaceAt(0.07));
            p.drawRoundedRect(r, 8, 8);
        }
        p.setFont(font);
        p.setPen(text);
        p.drawText(content.adjusted(0, 0, -28, 0), Qt::AlignLeft | Qt::AlignVCenter,
                   fm.elidedText(_entries[i].label, Qt::ElideRight, content.width() - 28));
        lib_korv_ui::paintMaterialIcon(p, QRectF(content.right() - 20, content.center().y() - 10, 20, 20),
                                       _entries[i].icon, icon, 20);
        if (!_entries[i].isLast) {
            QColor line(Qt::gray);
            line.setAlphaF(0.25);
            p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), line);
        }
    }
    if (hasFocus() && _current >= 0) lib_korv_ui::paintKorvFocusFrame(p, rowRect(_current), 8);
}

ChatBubbleMenuPopup* openChatBubbleMenu() {
    ChatBubbleMenuPopup* popup = menu_v2_detail::openPopup().data();
    return popup && popup->isVisible() ? popup : nullptr;
}

// ---- opening

QCoro::Task<void> showChatBubbleContextMenu(QWidget* context, ChatBubbleMenuInput input) {
    if (!input.message || openChatBubbleMenu()) co_return;
    const ChatMessagePtr m = input.message;
    const ContentCompatibility support = ContentCompatibility::chat(m->msgVersion);
    if (support.support != ContentSupport::supported) {
        if (!m->isDeleted && !m->isProtected) {
            ChatRoomActionScreens::instance().showCompatibilityGuidance(
                context, support.support == ContentSupport::invalidMetadata);
        }
        co_return;
    }
    QPointer<QWidget> ui(context);
    auto* popup = new ChatBubbleMenuPopup(!m->isDeleted, input.givenReactions, chatBubbleMenuEntries(input),
                                          input.isDark, context ? context->window() : nullptr);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    menu_v2_detail::openPopup() = popup;
    auto closed = korv::Completer<std::optional<QString>>::create();
    QObject::connect(popup, &ChatBubbleMenuPopup::closed, popup, [popup, closed] {
        closed->complete(popup->chosen());
        popup->deleteLater();
    });
    QObject::connect(popup, &QObject::destroyed, [closed] { closed->complete(std::nullopt); });
    lib_korv_ui::placeKorvPopup(popup, input.position);
    const std::optional<QString> value = co_await closed->wait();
    if (!value || !ui) co_return;
    co_await runChatBubbleMenuAction(ui, *value, std::move(input));
}

// ---- actions

QCoro::Task<bool> giveChatReaction(QString emoji, ChatMessagePtr message, std::shared_ptr<KorvChatData> chatData) {
    lib_korv_ui::KorvHaptic::lightImpact();
    const RoomMainPtr room = chatData ? chatData->getRoomInfo() : nullptr;
    if (!message || !room) co_return false;
    const User me = KORV_INTERFACE_PROVIDER::instance().loginUserInfo();
    korv::Json list = korv::Json::array();
    list.push_back(korv::Json{{"expression", emoji.toStdString()}});
    const QString info = QString::fromStdString(list.dump());
    const QString method = QStringLiteral("insert");
    // Through the reaction provider: the answer is merged and the bubbles redraw.
    const QList<Emotion> answer = co_await EMOTION_INTERFACE_PROVIDER::instance().setEmotionAsList(
        method, me.userCode, message->msgcode, info, room->roomcode);
    if (answer.isEmpty()) {
        qaivDebugPrint(QStringLiteral("[CIF_V2] reaction not taken: ") + message->msgcode);
        co_return false;
    }
    korv::Json data = korv::Json::object();
    data["method"] = "EMOTION";
    data["groupcode"] = room->groupcode.toStdString();
    data["roomcode"] = room->roomcode.toStdString();
    data["usercode"] = me.userCode.toStdString();
    // Named: g++ 12 mishandles braced temporaries inside an await expression.
    const QStringList targets{room->roomcode};
    const QString task = QStringLiteral("EMOTION");
    co_await KORV_SOCKETSERVICE_PROVIDER::instance().sendTaskSignal(me, QStringList(), std::move(data), task, targets);
    co_return true;
}

QCoro::Task<bool> confirmAndDeleteChatMessage(QWidget* context, ChatMessagePtr message,
                                              std::shared_ptr<KorvChatData> chatData,
                                              std::function<void()> onBubbleMutated) {
    QPointer<QWidget> ui(context);
    const bool confirmed = co_await lib_korv_ui::showKorvAdaptiveConfirm(
        context, roomText("chatroom_delete_confirm"), QStringLiteral("chat_menu_delete_message"),
        QStringLiteral("tag_delete_button"), QStringLiteral("admin_input_cancel"));
    if (!confirmed || !message) co_return false;
    bool numeric = false;
    const qint64 code = message->msgcode.toLongLong(&numeric);
    if (!numeric) {
        qaivDebugPrint(QStringLiteral("[CIF_V2] delete skip: temp msgCode ") + message->msgcode);
        co_return false;
    }
    const QString room = chatData && chatData->getRoomInfo() ? chatData->getRoomInfo()->roomcode : message->roomcode;
    QString failure;
    try {
        const std::optional<korv::Json> answer = co_await HttpChatHelper::create()->deleteChatMessage(
            code, KORV_INTERFACE_PROVIDER::instance().loginUserInfo().userCode);
        const bool ok = answer && answer->is_object() && answer->value("success", false) == true;
        if (!ok) {
            failure = answer && answer->is_object() && answer->contains("error")
                          ? QString::fromStdString(answer->at("error").dump())
                          : QStringLiteral("unknown error");
        }
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!failure.isEmpty()) {
        // The message stays as it was: only the server's confirmation deletes it.
        qaivDebugPrint(QStringLiteral("[CIF_V2] delete failed: ") + failure);
        lib_korv_ui::showKorvSnackBar(ui, roomText("chat_delete_failed"), std::chrono::seconds(3));
        co_return false;
    }
    const ChatMessagePtr pooled = KORV_INTERFACE_PROVIDER::instance().chatMessagePool().find(message->msgcode);
    if (pooled) pooled->deleteContext();
    if (pooled != message) message->deleteContext();
    try {
        QList<ChatMessagePtr> stored{pooled ? pooled : message};
        co_await recordMessege(std::move(stored), QStringLiteral("deleteMessage_clearAll"));
    } catch (const std::exception& e) {
        qaivDebugPrint(QStringLiteral("[CIF_V2] delete store failed: ") + QString::fromUtf8(e.what()));
    }
    KORV_SOCKETSERVICE_PROVIDER::instance().sendTaskSignal_MESSAGE_DELETED(room, code);
    if (onBubbleMutated) onBubbleMutated();
    co_return true;
}

namespace menu_v2_detail {

QCoro::Task<void> registerNotice(std::shared_ptr<KorvChatData> chat, ChatMessagePtr m, QPointer<QWidget> ui,
                                 std::function<void()> onRegistered) {
    const RoomMainPtr room = chat ? chat->getRoomInfo() : nullptr;
    if (!room) co_return;
    const std::optional<QString> article = co_await ChatRoomActionScreens::instance().registerNotice(
        m->msgcode, room->roomcode, myCode());
    if (!article) {
        lib_korv_ui::showKorvSnackBar(ui, roomText("failed_to_post_announcement"), std::chrono::seconds(3));
        co_return;
    }
    co_await setKorvPreferBool(QStringLiteral("notice_enabled"), chat->groupCode, room->roomcode, true);
    co_await setKorvPreferBool(QStringLiteral("notice_visible"), chat->groupCode, room->roomcode, false);
    setKorvPreferString(QStringLiteral("notice_articlecode"), chat->groupCode, room->roomcode, *article);
    if (onRegistered) onRegistered();
}

QCoro::Task<void> copyMessageImage(QPointer<QWidget> ui, ChatMessagePtr m, std::optional<int> index) {
    if (!canCopyMessageImage(*m, index)) co_return;
    const User me = KORV_INTERFACE_PROVIDER::instance().loginUserInfo();
    QStringList urls;
    for (const korv::Json& image : m->msgAttachmentImages) {
        const auto it = image.find("file");
        urls << (it != image.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString());
    }
    int at = index.value_or(0);
    if (at < 0 || at >= urls.size()) co_return;
    if (!index && urls.size() > 1) {
        std::vector<lib_korv_ui::KorvChoiceOption> options;
        for (int i = 0; i < urls.size(); ++i) {
            if (isBlocked(m->msgAttachmentImages.at(i))) continue;
            options.push_back({QString::number(i),
                               korv_localization::getLocalizedLabelWithParams(
                                   QStringLiteral("image_number"), {{QStringLiteral("number"), QString::number(i + 1)}}),
                               lib_korv_ui::KorvChoiceStyle::normal, QStringLiteral("image")});
        }
        lib_korv_ui::KorvChoiceConfig config;
        config.scrollableOptions = true;
        config.showCloseButton = true;
        const std::optional<QString> picked =
            co_await lib_korv_ui::showKorvAdaptiveChoice(ui, true, options, roomText("chat_copy_image_choose"), config);
        if (!picked || !ui) co_return;
        at = picked->toInt();
    }
    const QString url = urls.at(at);
    const QString meCode = me.userCode;
    auto stillCurrent = [ui, m, at, url, meCode] {
        return ui && KORV_INTERFACE_PROVIDER::instance().loginUserInfo().userCode == meCode && !m->isDeleted &&
               !m->isProtected && at < m->msgAttachmentImages.size() &&
               QString::fromStdString(m->msgAttachmentImages.at(at).value("file", std::string())) == url &&
               !isBlocked(m->msgAttachmentImages.at(at));
    };
    QWidget* window = nullptr;
    if (ui) window = ui->window();
    co_await copyImageWithFeedback(ui, url, stillCurrent, true, window);
}

// "_[name]" of the sender as the room shows it, or nothing.
QString senderPart(const ChatMessage& m) {
    const QString name = m.username.trimmed();
    return name.isEmpty() ? QString() : QStringLiteral("_[") + name + QLatin1Char(']');
}

QString timePart() {
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmm"));
}

QString imageName(const ChatMessage& m, const korv::Json& image) {
    const auto info = image.find("infomation");
    const bool gif = info != image.end() && info->is_object() &&
                     QString::fromStdString(info->value("extension", std::string())).compare(QLatin1String("gif"),
                                                                                             Qt::CaseInsensitive) == 0;
    const qint64 shortNumber = QDateTime::currentMSecsSinceEpoch() % 100000;
    return transfer_helper::sanitizeFileName(QStringLiteral("Korvani") + senderPart(m) + QLatin1Char('_') + timePart() +
                                             QLatin1Char('_') + QString::number(shortNumber) +
                                             (gif ? QStringLiteral(".gif") : QStringLiteral(".jpg")));
}

}  // namespace menu_v2_detail

QCoro::Task<void> runChatBubbleMenuAction(QWidget* context, QString value, ChatBubbleMenuInput in) {
    using namespace menu_v2_detail;
    QPointer<QWidget> ui(context);
    const ChatMessagePtr m = in.message;
    if (!m || !ui) co_return;
    auto& screens = ChatRoomActionScreens::instance();
    if (value.startsWith(QLatin1String("reaction:"))) {
        co_await giveChatReaction(value.mid(9), m, in.chatData);
    } else if (value == QLatin1String("reply")) {
        if (in.onReply) in.onReply(m);
    } else if (value == QLatin1String("new_box_from_attachment")) {
        co_await screens.startNewBoxFromChatMessage(ui, m);
    } else if (value == QLatin1String("copy")) {
        if (!m->msgAttachmentImages.isEmpty() && !in.bundleCopyText) {
            co_await copyMessageImage(ui, m, in.imageIndex);
        } else {
            QGuiApplication::clipboard()->setText(shownText(*m));
        }
    } else if (value == QLatin1String("copy_bundle")) {
        QGuiApplication::clipboard()->setText(in.bundleCopyText.value_or(shownText(*m)));
    } else if (value == QLatin1String("download_image")) {
        if (m->msgAttachmentImages.isEmpty()) co_return;
        const korv::Json& first = m->msgAttachmentImages.first();
        const QString url = QString::fromStdString(first.value("file", std::string()));
        // The user picks where; the saved picture is not opened by itself.
        korv::runDetached(
            [](QPointer<QWidget> ui, QString url, QString name) -> QCoro::Task<void> {
                co_await transfer_helper::downloadAndSaveFile_desktop_with_Caching(ui, std::nullopt, url, name, false);
            }(ui, url, imageName(*m, first)),
            "CIF_V2.downloadImage");
    } else if (value == QLatin1String("download_images_all") || value == QLatin1String("download_cluster_images") ||
               value == QLatin1String("download_images_zip")) {
        QList<ChatMessagePtr> members = value == QLatin1String("download_cluster_images")
                                            ? in.clusterMembers.value_or(QList<ChatMessagePtr>())
                                            : QList<ChatMessagePtr>{m};
        co_await screens.saveImages(ui, members, senderPart(*m), value == QLatin1String("download_images_zip"));
    } else if (value == QLatin1String("share")) {
        ShareToFriendOptions options;
        options.chatMessage = m;
        const ShareToFriendResult result =
            co_await shareTofriend(ui, KORV_INTERFACE_PROVIDER::instance().loginUserInfo(), std::move(options));
        if (result == ShareToFriendResult::external && ui) co_await triggerExternalShareFromChatMessage(ui, m);
    } else if (value == QLatin1String("notice")) {
        co_await registerNotice(in.chatData, m, ui, in.onNoticeRegistered);
    } else if (value == QLatin1String("schedule")) {
        screens.openSchedulesOf(ui, m);
    } else if (value == QLatin1String("edit")) {
        if (in.onEdit) in.onEdit(m);
    } else if (value == QLatin1String("delete")) {
        co_await confirmAndDeleteChatMessage(ui, m, in.chatData, in.onBubbleMutated);
    } else if (value == QLatin1String("report")) {
        co_await screens.openReportSheet(ui, m);
    } else if (value == QLatin1String("pii_debug")) {
        screens.openPiiGuide(ui, m, in.onBubbleMutated);
    }
}

}  // namespace chat_room_actions
