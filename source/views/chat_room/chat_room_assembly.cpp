#include "views/chat_room/chat_room_assembly.h"

#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "common/codes.h"
#include "common/debug_log.h"
#include "library_statusManager/korv_interface_provider.h"
#include "library_widgets/chat_room/chat_composer_gate.h"
#include "library_widgets/chat_room/chat_composer_v2.h"
#include "library_widgets/chat_room/chat_palette.h"
#include "library_widgets/chat_room/chat_room_file_intake.h"
#include "library_widgets/korv_dialogs.h"
#include "models/chat_message.h"
#include "models/room_main.h"
#include "platform/async.h"
#include "services/chat_room/chat_attachment_handler.h"
#include "services/chat_room/chat_composer_controller.h"
#include "services/chat_room/chat_media_gallery.h"
#include "services/chat_room/chat_message_list_controller.h"
#include "services/chat_room/chat_presence_controller.h"
#include "services/chat_send/chat_message_send.h"
#include "views/chat_room/actions/chat_app_bar.h"
#include "views/chat_room/actions/chat_context_menu.h"
#include "views/chat_room/actions/chat_room_action_handler.h"
#include "views/chat_room/actions/chat_room_search.h"
#include "views/chat_room/korv_chat_interface_v2.h"

namespace room_assembly_detail {

ChatMessagePtr findVisible(const KorvChatInterfaceV2State& state, const QString& code) {
    if (!state.listController()) return nullptr;
    for (const ChatMessagePtr& m : state.listController()->messages())
        if (m && m->msgcode == code) return m;
    return nullptr;
}

}  // namespace room_assembly_detail

void assembleChatRoom(KorvChatInterfaceV2* screen) {
    namespace ra = chat_room_actions;
    auto& state = screen->state();
    KorvChatInterfaceV2State* st = &state;
    const std::shared_ptr<KorvChatData> chat = state.chatData();
    const bool isNew = state.config().isNew;
    const QPointer<KorvChatInterfaceV2> page(screen);
    auto contextOf = [page]() -> QWidget* { return page.data(); };
    const bool dark = currentChatPalette().isDark();
    const auto roomPalette = chat_room_screen::RoomPalette::current();

    // ---- attachments (pick, drop, paste), one set of hooks for every flow
    const OptimisticAttachmentHooks hooks =
        OptimisticAttachmentHooks::forListController(state.listController(), [st] { st->_scrollToBottom(); });
    auto* intake = new ChatRoomFileIntake(screen, {chat, hooks, {}});
    state.retryAttachment = [page, chat, hooks](ChatMessagePtr failed) -> QCoro::Task<bool> {
        // Only this device's own unsent messages carry paths worth reading.
        if (!page || !failed || !isTemporaryCode(failed->msgcode)) co_return false;
        QStringList paths;
        for (const QList<korv::Json>* kind :
             {&failed->msgAttachmentImages, &failed->msgAttachmentVideos, &failed->msgAttachmentSounds,
              &failed->msgAttachmentDocuments, &failed->msgAttachmentArchives, &failed->msgAttachmentExecuteables,
              &failed->msgAttachmentUndefineds}) {
            for (const korv::Json& a : *kind) {
                const auto file = a.is_object() ? a.find("file") : a.end();
                if (file != a.end() && file->is_string() && !file->get<std::string>().empty())
                    paths << QString::fromStdString(file->get<std::string>());
            }
        }
        const bool bundle = failed->msgAttachmentImages.size() > 1;
        co_return co_await retryAttachmentPaths(page, chat, paths, bundle, hooks);
    };

    // ---- the composer behind its gate
    auto* composerController = new ChatComposerController(chat, isNew, st);
    composerController->onSyncFromDriver = [st] { st->_onSyncFromDriver(); };
    composerController->onOptimisticSend = [st](const ChatMessagePtr& m) { st->_onOptimisticSend(m); };
    composerController->onRemoveOptimistic = [st](const QString& t) { st->_onRemoveOptimistic(t); };
    ChatComposerV2Config composerConfig;
    composerConfig.controller = composerController;
    composerConfig.onPickFiles = [page, chat, hooks]() -> QCoro::Task<void> {
        if (page) co_await pickAndSendFiles(page, chat, hooks);
    };
    composerConfig.onPickImages = [page, chat, hooks]() -> QCoro::Task<void> {
        if (page) co_await pickAndSendImages(page, chat, hooks);
    };
    const QPointer<ChatRoomFileIntake> intakeGuard(intake);
    composerConfig.onPasteFiles = [intakeGuard]() -> QCoro::Task<bool> {
        if (!intakeGuard) co_return false;
        co_return co_await intakeGuard->handleComposerPasteFiles();
    };
    composerConfig.backgroundColor = state._effectiveComposerBg(roomPalette);
    auto* composer = new ChatComposerV2(composerConfig);
    const QPointer<ChatComposerV2> composerGuard(composer);
    auto* bottom = new QWidget;
    auto* bottomColumn = new QVBoxLayout(bottom);
    bottomColumn->setContentsMargins(0, 0, 0, 0);
    bottomColumn->setSpacing(0);
    auto* navHolder = new QWidget(bottom);
    auto* navColumn = new QVBoxLayout(navHolder);
    navColumn->setContentsMargins(0, 0, 0, 0);
    navHolder->hide();
    bottomColumn->addWidget(navHolder);
    auto* gate = new ChatComposerGate(
        {chat, nullptr, composer, state._effectiveComposerBg(roomPalette), state._effectiveNoticeBg(roomPalette)});
    bottomColumn->addWidget(gate);
    screen->setComposer(bottom);
    state.beforeListDispose = [composerController] { composerController->dispose(); };

    // ---- presence
    ChatPresenceHooks presenceHooks;
    presenceHooks.contextProvider = contextOf;
    presenceHooks.showNotice = [](QWidget* context, QString titleKey, QString text) -> QCoro::Task<void> {
        co_await lib_korv_ui::showKorvAdaptiveAlert(context, titleKey, text, QString(), QStringLiteral("ok_2"), false);
    };
    presenceHooks.popScreen = [page](QWidget*) {
        if (page) Q_EMIT page->closeRequested();
    };
    auto* presence = new ChatPresenceController(chat, presenceHooks, nullptr, st);
    const QPointer<ChatPresenceController> pr(presence);
    auto& ph = state.presenceHooks;
    ph.checkKickedAndHandle = [pr](QWidget*) -> QCoro::Task<bool> {
        if (!pr) co_return false;
        co_return co_await pr->checkKickedAndHandle();
    };
    ph.onEnter = [pr] {
        if (pr) pr->onEnter();
    };
    ph.onExit = [pr] {
        if (pr) pr->onExit();
    };
    ph.enterPresence = [pr] {
        if (pr) pr->enterPresence();
    };
    ph.exitPresence = [pr] {
        if (pr) pr->exitPresence();
    };
    ph.onSubChannelPushed = [pr] {
        if (pr) pr->onSubChannelPushed();
    };
    ph.onSubChannelPopped = [pr] {
        if (pr) pr->onSubChannelPopped();
    };
    ph.onAppResume = [pr] {
        if (pr) pr->onAppResume();
    };
    ph.onAppInactive = [pr] {
        if (pr) pr->onAppInactive();
    };
    ph.onAppHidden = [pr] {
        if (pr) pr->onAppHidden();
    };
    ph.handleKickSignal = [pr](QWidget*) {
        if (pr) korv::runDetached(pr->handleKickSignal(), "CIF_V2 kick signal");
    };

    // ---- in-room search
    ra::ChatSearchCallbacks searchCallbacks;
    searchCallbacks.scrollToMessage = [st](QString code) { return st->_scrollToMessage(code); };
    searchCallbacks.requestRebuild = [st] { Q_EMIT st->changed(); };
    searchCallbacks.context = contextOf;
    searchCallbacks.isDark = [] { return currentChatPalette().isDark(); };
    auto* search = new ra::ChatRoomSearch(ra::ChatSearchSource::of(state.listController()), searchCallbacks, st);
    const QPointer<ra::ChatRoomSearch> searchGuard(search);

    // ---- bubble actions and the bubble menu
    auto showMenu = [page, chat, composerController, st](QWidget* context, QPoint pos, ChatMessagePtr message,
                                                          std::optional<int> imageIndex) {
        ra::ChatBubbleMenuInput input;
        input.position = pos;
        input.message = std::move(message);
        input.chatData = chat;
        input.imageIndex = imageIndex;
        input.isDark = currentChatPalette().isDark();
        input.onBubbleMutated = [st] { Q_EMIT st->changed(); };
        input.onEdit = [composerController](ChatMessagePtr m) { composerController->enterEdit(m); };
        input.onReply = [composerController](ChatMessagePtr m) { composerController->setReplyTarget(m); };
        korv::runDetached(ra::showChatBubbleContextMenu(context ? context : page.data(), std::move(input)),
                          "CIF_V2 bubble menu");
    };
    ra::ChatRoomActionCallbacks actions;
    actions.currentContext = contextOf;
    actions.findMessage = [st](const QString& code) { return room_assembly_detail::findVisible(*st, code); };
    actions.requestRebuild = [st] { Q_EMIT st->changed(); };
    actions.showBubbleMenu = showMenu;
    actions.showImageMenu = [showMenu](QWidget* c, QPoint p, ChatMessagePtr m, int i) { showMenu(c, p, m, i); };
    actions.scrollToMessage = [st](QString code) { return st->_scrollToMessage(code); };
    actions.startReply = [composerController, composerGuard](ChatMessagePtr m) {
        composerController->setReplyTarget(m);
        if (composerGuard) composerGuard->requestFocus();
    };
    actions.retryMessage = [st](ChatMessagePtr m) { korv::runDetached(st->_onRetryMessage(m), "CIF_V2 retry"); };
    actions.deleteFailedMessage = [st](ChatMessagePtr m) { st->_onDeleteFailedMessage(m); };
    actions.markMentionRead = [st](ChatMessagePtr m) { korv::runDetached(st->_onMarkMentionRead(m), "CIF_V2 mention"); };
    actions.openMediaViewer = [page, chat, st](ChatMessagePtr m, int index) -> QCoro::Task<void> {
        if (!page || !st->listController()) co_return;
        ChatMediaGallery::openRoomMediaViewer(
            chat, page, index, st->listController()->messages(),
            [st](const QString& code) { korv::runDetached(st->_jumpFromOutside(code), "CIF_V2 viewer jump"); }, m);
    };
    actions.dismissInput = [composerGuard] {
        if (composerGuard) composerGuard->inputField()->clearFocus();
    };
    actions.openDateCalendar = [searchGuard](QDate day) -> QCoro::Task<void> {
        if (searchGuard) co_await searchGuard->openDateDividerCalendar(day);
    };
    state.setActionHandler(std::make_shared<ra::ChatRoomActionHandlerV2>(chat, actions));

    // ---- the app bar, the search strip in its place while searching
    auto* top = new QStackedWidget;
    const RoomMainPtr room = chat->getRoomInfo();
    const bool privateKind =
        room && (room->private_ == QLatin1String("1") || room->private_ == QLatin1String("3"));
    auto* barActions = new ra::ChatRoomAppBarActions(
        chat, contextOf, isNew, privateKind,
        [page, chat, st](QString text) -> QCoro::Task<void> {
            if (!page) co_return;
            SendMessageOptions options;
            options.message = text;
            co_await apiQaivSendMessage(page, KORV_INTERFACE_PROVIDER::instance().loginUserInfo(), chat, options);
            if (st->listController()) st->listController()->syncFromDriver();
        },
        [st](QString code) { korv::runDetached(st->_jumpFromOutside(code), "CIF_V2 app bar jump"); }, st);
    const ra::ChatAppBarConfig barConfig{chat, 0, false, state._effectiveChromeBg(roomPalette), dark};
    auto* bar = new ra::ChatAppBarV2(barConfig);
    auto* searchBar = new ra::ChatSearchBarV2({state._effectiveChromeBg(roomPalette), dark});
    top->addWidget(bar);
    top->addWidget(searchBar);
    top->setFixedHeight(bar->sizeHint().height());
    screen->setAppBar(top);
    QObject::connect(bar, &ra::ChatAppBarV2::closeRequested, screen, &KorvChatInterfaceV2::closeRequested);
    QObject::connect(bar, &ra::ChatAppBarV2::titleTapped, barActions,
                     [barActions] { korv::runDetached(barActions->onTapTitle(), "CIF_V2 title"); });
    QObject::connect(bar, &ra::ChatAppBarV2::scheduleRequested, barActions, [barActions] { barActions->onSchedule(); });
    QObject::connect(bar, &ra::ChatAppBarV2::boxRequested, barActions, [barActions] { barActions->onBox(); });
    QObject::connect(bar, &ra::ChatAppBarV2::settingsRequested, barActions,
                     [barActions] { korv::runDetached(barActions->onSettings(), "CIF_V2 settings"); });
    QObject::connect(bar, &ra::ChatAppBarV2::inviteRequested, barActions, [barActions, bar, barConfig] {
        korv::runDetached(
            [](QPointer<ra::ChatRoomAppBarActions> a, QPointer<ra::ChatAppBarV2> b,
               ra::ChatAppBarConfig config) -> QCoro::Task<void> {
                if (a) co_await a->onInvite();
                if (b) b->setConfig(config);
            }(barActions, bar, barConfig),
            "CIF_V2 invite");
    });
    QObject::connect(bar, &ra::ChatAppBarV2::searchRequested, search, [search, top, searchBar] {
        search->enterSearch();
        top->setCurrentWidget(searchBar);
        searchBar->setFocus();
    });
    QObject::connect(searchBar, &ra::ChatSearchBarV2::changed, search, &ra::ChatRoomSearch::onQueryChanged);
    QObject::connect(searchBar, &ra::ChatSearchBarV2::closeRequested, search, [search, top, bar] {
        search->closeSearch();
        top->setCurrentWidget(bar);
    });
    QObject::connect(searchBar, &ra::ChatSearchBarV2::calendarRequested, search,
                     [search] { korv::runDetached(search->openSearchCalendar(), "CIF_V2 search calendar"); });
    // The match row stands over the composer while a search has matches.
    QObject::connect(search, &ra::ChatRoomSearch::changed, navHolder, [search, navHolder, navColumn, gate, st] {
        while (QLayoutItem* item = navColumn->takeAt(0)) {
            if (QWidget* w = item->widget()) w->deleteLater();
            delete item;
        }
        const bool shows = search->showsNavRow();
        navHolder->setVisible(shows);
        gate->setVisible(!shows);
        if (!shows) return;
        auto* row = new ra::ChatSearchNavRow(search->navRow(st->_effectiveComposerBg(chat_room_screen::RoomPalette::current())),
                                             navHolder);
        QObject::connect(row, &ra::ChatSearchNavRow::olderRequested, search, [search] { search->moveMatch(1); });
        QObject::connect(row, &ra::ChatSearchNavRow::newerRequested, search, [search] { search->moveMatch(-1); });
        QObject::connect(row, &ra::ChatSearchNavRow::dateTapped, search, [search] {
            korv::runDetached(search->openSearchCalendar(std::nullopt, true), "CIF_V2 match calendar");
        });
        navColumn->addWidget(row);
    });
    qaivDebugPrint(QStringLiteral("[CIF_V2] 방 구성 완료 room=") + (room ? room->roomcode : QString()));
}
