#include "lib_data/localization/localization_sections.h"

namespace korv_localization {

// Chat views beside the text reader (defined with it); declared here only, to keep the shared header unchanged.
LabelSection chatViewsLocalizations();

// Texts of the shared dialogs, snacks, progress overlay, sheets, menus and cards.
LabelSection uiKitLocalizations() {
    return loadSection(QStringLiteral("ui_kit"), {QStringLiteral("ko"), QStringLiteral("en"), QStringLiteral("ja"), QStringLiteral("vi")});
}

// Texts of the box cards, pickers, banner, notice card and profile form.
LabelSection uiKitBLocalizations() {
    return loadSection(QStringLiteral("ui_kit_b"), {QStringLiteral("ko"), QStringLiteral("en"), QStringLiteral("ja"), QStringLiteral("vi")});
}

// Texts of the launch, sign-in progress and maintenance notice.
LabelSection launchLocalizations() {
    return loadSection(QStringLiteral("launch"), {QStringLiteral("ko"), QStringLiteral("en"), QStringLiteral("ja"), QStringLiteral("vi")});
}

// Texts of the group home.
LabelSection groupHomeLocalizations() {
    return loadSection(QStringLiteral("group_home"), {QStringLiteral("ko"), QStringLiteral("en"), QStringLiteral("ja"), QStringLiteral("vi")});
}

// Texts of the chat tab.
LabelSection chatListLocalizations() {
    return loadSection(QStringLiteral("chat_list"), {QStringLiteral("ko"), QStringLiteral("en"), QStringLiteral("ja"), QStringLiteral("vi")});
}

// ---- project rooms: texts of the briefing notice, the report page, the
// briefing dashboard and the custom analysis editor.
LabelSection projectRoomLocalizations() {
    return loadSection(QStringLiteral("project_room"), {QStringLiteral("ko"), QStringLiteral("en"), QStringLiteral("ja"), QStringLiteral("vi")});
}

// ---- accounts: texts of the registration, password reset, social login and
// identity verification pages.
LabelSection accountsLocalizations() {
    return loadSection(QStringLiteral("accounts"), {QStringLiteral("ko"), QStringLiteral("en"), QStringLiteral("ja"), QStringLiteral("vi")});
}

// Texts of the group list (its menus).
LabelSection groupListLocalizations() {
    return loadSection(QStringLiteral("group_list"), {QStringLiteral("ko"), QStringLiteral("en"), QStringLiteral("ja"), QStringLiteral("vi")});
}

// Texts of the group lobby, the group information page, the group search
// and the shop and "more" tabs.
LabelSection groupLobbyLocalizations() {
    return loadSection(QStringLiteral("group_lobby"), {QStringLiteral("ko"), QStringLiteral("en"), QStringLiteral("ja"), QStringLiteral("vi")});
}

// ---- media bubbles: image, file, video and call bubble texts.
LabelSection bubblesMediaLocalizations() {
    return loadSection(QStringLiteral("bubbles_media"), {QStringLiteral("ko"), QStringLiteral("en"), QStringLiteral("ja"), QStringLiteral("vi")});
}

// Texts of the app shell's helpers (image copy, PDF password).
LabelSection appShellLocalizations() {
    return loadSection(QStringLiteral("app_shell"), {QStringLiteral("ko"), QStringLiteral("en"), QStringLiteral("ja"), QStringLiteral("vi")});
}

// ---- bubble model: texts of the reply quotes and records of chat bubbles.
LabelSection bubblesModelLocalizations() {
    return loadSection(QStringLiteral("bubbles_model"), {QStringLiteral("ko"), QStringLiteral("en"), QStringLiteral("ja"), QStringLiteral("vi")});
}

// ---- chat bubbles: texts of the bubble frame, its parts and the boxed kinds.
LabelSection bubblesLocalizations() {
    return loadSection(QStringLiteral("bubbles"), {QStringLiteral("ko"), QStringLiteral("en"), QStringLiteral("ja"), QStringLiteral("vi")});
}

// Texts of the outgoing pipeline: send refusals, share outcomes, the file preview sheet.
LabelSection chatSendLocalizations() {
    return loadSection(QStringLiteral("chat_send"), {QStringLiteral("ko"), QStringLiteral("en"), QStringLiteral("ja"), QStringLiteral("vi")});
}

// ---- live room actions: bubble menu, in-room search, invitations from the app bar.
LabelSection chatRoomActionsLocalizations() {
    return loadSection(QStringLiteral("chat_room_actions"), {QStringLiteral("ko"), QStringLiteral("en"), QStringLiteral("ja"), QStringLiteral("vi")});
}

// ---- chat room composer: the composer, its gate and notices, the polish
// banners and the room's status chips.
LabelSection chatRoomComposerLocalizations() {
    return loadSection(QStringLiteral("chat_room_composer"), {QStringLiteral("ko"), QStringLiteral("en"), QStringLiteral("ja"), QStringLiteral("vi")});
}

// ---- chat room presence and attachments: removal notices, delayed uploads,
// unreadable dropped or pasted files.
LabelSection chatRoomPresenceLocalizations() {
    return loadSection(QStringLiteral("chat_room_presence"), {QStringLiteral("ko"), QStringLiteral("en"), QStringLiteral("ja"), QStringLiteral("vi")});
}

const QList<SectionInfo>& sectionList() {
    static const QList<SectionInfo> sections{
        {"commonLocalizations", &commonLocalizations},
        {"callStartLocalizations", &callStartLocalizations},
        {"mediaViewerLocalizations", &mediaViewerLocalizations},
        {"accountAuthLocalizations", &accountAuthLocalizations},
        {"groupRoleLocalizations", &groupRoleLocalizations},
        {"scheduleLocalizations", &scheduleLocalizations},
        {"invitationLocalizations", &invitationLocalizations},
        {"chatroomLocalizations", &chatroomLocalizations},
        {"chatRoomScreenLocalizations", &chatRoomScreenLocalizations},
        {"boxLocalizations", &boxLocalizations},
        {"boxDeadlineLocalizations", &boxDeadlineLocalizations},
        {"navigationLocalizations", &navigationLocalizations},
        {"schoolLifeLocalizations", &schoolLifeLocalizations},
        {"userInfoLocalizations", &userInfoLocalizations},
        {"groupPoolLocalizations", &groupPoolLocalizations},
        {"boardLocalizations", &boardLocalizations},
        {"boardFilesLocalizations", &boardFilesLocalizations},
        {"kycPolicyLocalizations", &kycPolicyLocalizations},
        {"adminLocalizations", &adminLocalizations},
        {"miscLocalizations", &miscLocalizations},
        {"phaseCLocalizations", &phaseCLocalizations},
        {"phaseDSettingsLocalizations", &phaseDSettingsLocalizations},
        {"langKmLocalizations", &langKmLocalizations},
        {"langUzLocalizations", &langUzLocalizations},
        {"langMnLocalizations", &langMnLocalizations},
        {"langRuLocalizations", &langRuLocalizations},
        {"phaseDScheduleLocalizations", &phaseDScheduleLocalizations},
        {"phaseDPiiMaskingServiceLocalizations", &phaseDPiiMaskingServiceLocalizations},
        {"phaseDMobileLocalizations", &phaseDMobileLocalizations},
        {"phaseDLibraryWidgetsLocalizations", &phaseDLibraryWidgetsLocalizations},
        {"phaseDKycKorvostrelLocalizations", &phaseDKycKorvostrelLocalizations},
        {"phaseDGroupRoomCallLocalizations", &phaseDGroupRoomCallLocalizations},
        {"phaseDEdrServiceLocalizations", &phaseDEdrServiceLocalizations},
        {"phaseDDesktopLocalizations", &phaseDDesktopLocalizations},
        {"phaseDCoreServicesLocalizations", &phaseDCoreServicesLocalizations},
        {"phaseDChatSchoolModelsLocalizations", &phaseDChatSchoolModelsLocalizations},
        {"phaseDBoardServiceLocalizations", &phaseDBoardServiceLocalizations},
        {"phaseDAiAssistantServiceLocalizations", &phaseDAiAssistantServiceLocalizations},
        {"phaseDAdmin_serviceLocalizations", &phaseDAdmin_serviceLocalizations},
        {"phaseDD15bLocalizations", &phaseDD15bLocalizations},
        {"phaseDD15Localizations", &phaseDD15Localizations},
        {"roomVerifyLocalizations", &roomVerifyLocalizations},
        {"debugPageLocalizations", &debugPageLocalizations},
        {"audiencePolicyLocalizations", &audiencePolicyLocalizations},
        {"contentCompatibilityLocalizations", &contentCompatibilityLocalizations},
        {"textReaderLocalizations", &textReaderLocalizations},
        {"chatViewsLocalizations", &chatViewsLocalizations},  // reply thread, batch save, row slider
        {"sessionTransferLocalizations", &sessionTransferLocalizations},
        {"roomTitlesLocalizations", &roomTitlesLocalizations},
        // The shared UI kit.
        {"uiKitLocalizations", &uiKitLocalizations},
        {"uiKitBLocalizations", &uiKitBLocalizations},
        // Launch and sign-in.
        {"launchLocalizations", &launchLocalizations},
        {"groupHomeLocalizations", &groupHomeLocalizations},
        {"chatListLocalizations", &chatListLocalizations},
        {"accountsLocalizations", &accountsLocalizations},
        {"groupListLocalizations", &groupListLocalizations},
        // Group lobby, group search, shop and more tabs.
        {"groupLobbyLocalizations", &groupLobbyLocalizations},
        {"appShellLocalizations", &appShellLocalizations},
        // Bubble model.
        {"bubblesModelLocalizations", &bubblesModelLocalizations},
        // ---- chat bubbles.
        {"bubblesLocalizations", &bubblesLocalizations},
        // ---- media bubbles
        {"bubblesMediaLocalizations", &bubblesMediaLocalizations},
        {"chatSendLocalizations", &chatSendLocalizations},
        // ---- live room actions
        {"chatRoomActionsLocalizations", &chatRoomActionsLocalizations},
        // ---- chat room composer
        {"chatRoomComposerLocalizations", &chatRoomComposerLocalizations},
        // ---- chat room presence and attachments
        {"chatRoomPresenceLocalizations", &chatRoomPresenceLocalizations},
        // ---- project rooms: briefings and the room report.
        {"projectRoomLocalizations", &projectRoomLocalizations},
    };
    return sections;
}

QList<LabelSection> allSections() {
    QList<LabelSection> sections;
    sections.reserve(sectionList().size());
    for (const SectionInfo& info : sectionList()) sections.append(info.load());
    return sections;
}

}  // namespace korv_localization
