#pragma once
// The sequence after a server accepted a member, shared by every way of
// signing in (e-mail, provider, certification): the member becomes the login
// user, the previous account's local data go, the tokens are kept, the user
// row is stored, the user's data are loaded (the cold start), the sign-in is
// announced and the login state set.
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "common/korv_json.h"
#include "models/user.h"

class QWidget;

namespace login_processing {

enum class Outcome {
    signedIn,
    noMember,     // usercode "0": nothing was done
    storeFailed,  // the old data could not be flushed or the user not stored: signed out again
    loadFailed,   // the user's data could not be loaded
};

// Told the processing tag of each step ("FETCHING_SART", "FETCHING_END", "DONE").
using TagSink = std::function<void(const QString& tag)>;

// tokenAnswer: the answer object whose tokens are to be kept (a provider
// check's member record); none when the request already kept them.
QCoro::Task<Outcome> signIn(User user, std::optional<korv::Json> tokenAnswer, TagSink tag = {});

}  // namespace login_processing

// True when the sign-in completed.
QCoro::Task<bool> loginProcessing(User user, std::optional<korv::Json> tokenAnswer);
// The alert "login_failed_msg" over the context, when it is still there.
void showLoginFailedDialog(QWidget* context);
