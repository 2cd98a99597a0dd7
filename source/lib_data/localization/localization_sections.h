#pragma once
// The text sections of the label table, one function per section, and the
// order in which the table merges them.
#include <QList>

#include "lib_data/localization/label_table.h"

namespace korv_localization {

// ---- chat room composer
LabelSection chatRoomComposerLocalizations();
LabelSection commonLocalizations();
LabelSection callStartLocalizations();
LabelSection mediaViewerLocalizations();
LabelSection accountAuthLocalizations();
LabelSection groupRoleLocalizations();
LabelSection scheduleLocalizations();
LabelSection invitationLocalizations();
LabelSection chatroomLocalizations();
LabelSection chatRoomScreenLocalizations();  // the live chat room screen
LabelSection boxLocalizations();
LabelSection boxDeadlineLocalizations();
LabelSection navigationLocalizations();
LabelSection schoolLifeLocalizations();
LabelSection userInfoLocalizations();
LabelSection groupPoolLocalizations();
LabelSection boardLocalizations();
LabelSection boardFilesLocalizations();  // board downloads and action notices
LabelSection kycPolicyLocalizations();
LabelSection adminLocalizations();
LabelSection miscLocalizations();
LabelSection phaseCLocalizations();
LabelSection phaseDSettingsLocalizations();
LabelSection langKmLocalizations();
LabelSection langUzLocalizations();
LabelSection langMnLocalizations();
LabelSection langRuLocalizations();
LabelSection phaseDScheduleLocalizations();
LabelSection phaseDPiiMaskingServiceLocalizations();
LabelSection phaseDMobileLocalizations();
LabelSection phaseDLibraryWidgetsLocalizations();
LabelSection phaseDKycKorvostrelLocalizations();
LabelSection phaseDGroupRoomCallLocalizations();
LabelSection phaseDEdrServiceLocalizations();
LabelSection phaseDDesktopLocalizations();
LabelSection phaseDCoreServicesLocalizations();
LabelSection phaseDChatSchoolModelsLocalizations();
LabelSection phaseDBoardServiceLocalizations();
LabelSection phaseDAiAssistantServiceLocalizations();
LabelSection phaseDAdmin_serviceLocalizations();
LabelSection phaseDD15bLocalizations();
LabelSection phaseDD15Localizations();
LabelSection roomVerifyLocalizations();
LabelSection debugPageLocalizations();
LabelSection audiencePolicyLocalizations();
LabelSection contentCompatibilityLocalizations();
LabelSection textReaderLocalizations();
LabelSection sessionTransferLocalizations();
LabelSection roomTitlesLocalizations();
LabelSection uiKitLocalizations();
LabelSection launchLocalizations();
LabelSection groupHomeLocalizations();
LabelSection chatListLocalizations();
// ---- project rooms: briefings and the room report.
LabelSection projectRoomLocalizations();
// ---- accounts: registration, password reset, social login and verification.
LabelSection accountsLocalizations();
LabelSection appShellLocalizations();
LabelSection chatSendLocalizations();
// Live room actions (bubble menu, in-room search, invitations).
LabelSection chatRoomActionsLocalizations();
LabelSection uiKitBLocalizations();
// The group list's own texts.
LabelSection groupListLocalizations();
LabelSection groupLobbyLocalizations();
// ---- bubble model: texts of the reply quotes and records of chat bubbles.
LabelSection bubblesModelLocalizations();
// ---- chat bubbles: the bubble frame, its parts and the boxed kinds.
LabelSection bubblesLocalizations();
// ---- media bubbles: image, file, video and call bubble texts.
LabelSection bubblesMediaLocalizations();
// ---- chat room presence and attachments.
LabelSection chatRoomPresenceLocalizations();

struct SectionInfo {
    const char* name;
    LabelSection (*load)();
};
// The sections in merge order; a later section's text wins.
const QList<SectionInfo>& sectionList();
QList<LabelSection> allSections();

}  // namespace korv_localization
