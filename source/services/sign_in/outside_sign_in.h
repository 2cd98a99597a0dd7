#pragma once
// Outside sign-in pages (the Kakao, Naver and Google sign-in and the identity
// verification provider) opened in the system browser. Their answer comes
// back as a link of the app's scheme through the deep-link inbox; it carries
// only a one-time code, which this copy exchanges together with a secret it
// never let out of the process (the verifier whose digest went with the page
// address). A link for another attempt, or with a forged state, is ignored.
#include <functional>

#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include "common/korv_clock.h"
#include "common/korv_json.h"

class QObject;

namespace sign_in {

enum class OutsideOutcome {
    answered,   // the page answered and the code was exchanged: `answer` holds the exchange's answer
    cancelled,  // the user turned the page down
    refused,    // the page or the exchange refused (error text in `error`)
    timedOut,   // no answer within the limit
    failed,     // the browser could not be opened, or the exchange did not go through
};

struct OutsideAnswer {
    OutsideOutcome outcome = OutsideOutcome::failed;
    korv::Json answer;  // the exchange's decoded answer object
    QString error;      // for the log: never a code or a token
};

// Opens a page in the system browser; tests replace it (an empty function
// restores the default, QDesktopServices).
using PageOpener = std::function<bool(const QUrl&)>;
void setPageOpener(PageOpener opener);

// Where the outside pages live: the setting "sign_in/pages_base", else our
// server's REST endpoint, which relays them.
QUrl pagesBase();

// One attempt at an outside page: opens <base>/<pagePath> with the attempt's
// state, code challenge and answer link ("korvani://signin/<answerName>"),
// waits for the link with the same state (at most `limit`), then posts the
// code and the verifier to <base>/<exchangePath>. `extraQuery` adds fields
// to the page address. Bound to context: nothing resumes once it is gone.
QCoro::Task<OutsideAnswer> runOutsidePage(QObject* context, QString pagePath, QString answerName, QString exchangePath,
                                          QList<QPair<QString, QString>> extraQuery, korv::Micros limit);

// The provider sign-ins of the social-login block: each answers with the
// provider's token in `answer` ("id_token" for Kakao and Google,
// "access_token" for Naver).
constexpr auto kProviderWait = std::chrono::seconds(180);
QCoro::Task<OutsideAnswer> providerSignIn(QObject* context, QString provider);

// Identity verification of a person (guardian off) or of a guardian (on):
// answers with the verification provider's result map ("pk", "age", "ok" or
// "guardian_age", "ok").
QCoro::Task<OutsideAnswer> verifyIdentity(QObject* context, bool guardian);

}  // namespace sign_in
