#pragma once
// The phone's push-message and call-screen branches as decisions without
// platform calls: what a background push leaves in the preferences for the
// foreground, how a call signal becomes the OS call screen's parameters, and
// which OS call entries a dismiss or a new call ends. The desktop registers
// no push or call-screen service, so nothing here runs in this program; the
// decisions are kept so the phone side has one copy of them.
#include <functional>
#include <map>
#include <optional>

#include <QList>
#include <QString>
#include <QStringList>

#include "common/korv_json.h"

namespace korv::push {

// The preferences a background engine shares with the app (keys beginning
// "korv_bg_"): integers, booleans and text lists.
struct BackgroundPrefs {
    std::map<QString, Json> values;
    Json get(const QString& key) const;
};

// Remembers the highest message code announced for a room; a code that is
// not a whole number above 0, or not above the stored one, stores nothing.
void bgSaveLatestMsgCode(BackgroundPrefs& prefs, const QString& roomCode, const QString& msgCode);
long long bgGetLatestMsgCode(const BackgroundPrefs& prefs, const QString& roomCode);

// The outcome of one "BGSYNC" task: its log line, and for a box task the
// group whose boxes the foreground must refresh.
struct BgSyncOutcome {
    QString logLine;
    std::optional<QString> boxGroup;
};
// Applies a "BGSYNC" task of a push data map to the preferences.
BgSyncOutcome applyBgSyncTask(BackgroundPrefs& prefs, const Json& data);

// The call kind: "calltype", else "msgType", else data's "msgType". A kind
// containing "teeth" is a voice call, any other a video call; none: voice.
bool isVideoCall(const Json& signal);

// The OS call screen's parameters for a call signal; throws
// std::invalid_argument("signal['data'] is null") without "data". label
// looks up the localized texts.
Json setupCallKitParams(const Json& signal, const std::function<QString(const QString& key)>& label);

// An OS call entry counts as answered when "accepted", "isAccepted" or
// "answered" is true.
bool callKitEntryAccepted(const Json& entry);

// Why a dismiss push for an accepted call leaves the OS entry: "accepted_list",
// "current_call", "callkit_accepted", or "" when it is to be ended.
QString acceptedHereReason(const QString& callId, const QString& rawUuid, const QStringList& acceptedCalls,
                           const QString& currentCallUuid, const QList<Json>& activeEntries);

// The ids of the older unanswered OS entries of the caller of a new call
// (never the new call, an answered entry or the current call).
QStringList staleCallsOfSender(const QString& newId, const QString& newSenderCode, const QString& currentCallUuid,
                               const QList<Json>& activeEntries);

}  // namespace korv::push
