#pragma once
// Gives a new room screen its components, wired to its state the way the
// screen's start step expects: the composer behind its gate, the presence
// controller, the bubble actions and menu, the app bar with its actions and
// the in-room search, and the pick, drop and paste flows of attachments.
class KorvChatInterfaceV2;

void assembleChatRoom(KorvChatInterfaceV2* screen);
