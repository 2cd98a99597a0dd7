#pragma once
// The account side of the loopback and demo servers: e-mail accounts, the
// mailed codes (each valid for a while and for a few wrong tries), the
// registration and reset routes that check the typed code, the provider
// checks, and fake outside pages: a sign-in provider for Kakao, Naver and
// Google and an identity verification provider. A page answers with a link
// of the app's scheme carrying a one-time code, which its exchange route
// hands out only to the holder of the verifier behind the page's challenge.
#include <chrono>
#include <functional>
#include <optional>

#include <QHash>
#include <QMap>
#include <QString>
#include <QUrl>

#include "common/korv_clock.h"
#include "common/korv_json.h"

namespace korvtest {

class RestServer;
struct RestCall;
struct Response;

class AccountDesk {
public:
    struct Account {
        QString email;
        QString password;
        QString userCode;
        QString delYn = QStringLiteral("N");
    };
    struct Limits {
        std::chrono::seconds codeLifetime{600};
        int wrongTries = 5;  // the code is void after this many wrong tries
    };
    // Who signs in on the fake provider's page, and what they do there.
    struct ProviderPerson {
        QString email;  // the provider account's address ("" for none)
        QString decision = QStringLiteral("allow");  // "allow", "cancelled" or "access_denied"
    };
    // What the identity provider finds out.
    struct KycPerson {
        int age = 20;
        int guardianAge = 40;
        bool ok = true;
    };

    AccountDesk();
    explicit AccountDesk(Limits limits);

    void addAccount(Account account);
    std::optional<Account> account(const QString& email) const;
    // The code last mailed to the address (what its owner reads in the mail).
    QString mailedCode(const QString& email) const;
    // The verification records bound to members: record id → member code.
    const QMap<int, QString>& boundRecords() const { return _bound; }

    void setProviderPerson(const QString& provider, ProviderPerson person);
    // Told each mailed code (the demo server prints it: the mail a person would read).
    std::function<void(const QString& email, const QString& code)> mailSink;
    void setKycPerson(KycPerson person) { _kycPerson = person; }

    // The link the page answers with (what a browser hands to the app after
    // the page): "korvani://signin/<name>?state=...&code=..." or "...&error=...".
    QString visitPage(const QUrl& page);

    // Installs the routes; a sign-in of one of these accounts hands out a
    // token the other routes accept. fallbackLogin answers sign-ins of
    // addresses the desk does not know (the demo school's).
    // memberRecord: the record a sign-in of a desk account answers with
    // (none: the desk's own plain record).
    void install(RestServer& rest, std::function<Response(const RestCall&)> fallbackLogin = {},
                 std::function<std::optional<korv::Json>(const Account&)> memberRecord = {});
    // The member record a sign-in answers with (with tokens).
    korv::Json signInRecord(RestServer& rest, const Account& account) const;

private:
    enum class CodeCheck { ok, wrong, expired, exhausted, none };
    struct MailedCode {
        QString code;
        korv::TimePoint issuedAt;
        int wrongTries = 0;
    };
    struct PageGrant {
        QString name;       // "kakao", "naver", "google", "kyc"
        QString mode;       // kyc: "identity" or "guardian"
        QString challenge;
        QString state;
        korv::TimePoint issuedAt;
    };

    QString issueCode(const QString& email);
    CodeCheck checkCode(const QString& email, const QString& typed);
    korv::Json exchange(const RestCall& call, const QString& name, int* status);
    korv::Json providerCheck(RestServer& rest, const QString& provider, const QString& token) const;

    Limits _limits;
    QList<Account> _accounts;
    QHash<QString, MailedCode> _codes;           // by address
    QHash<QString, ProviderPerson> _people;       // by provider
    QHash<QString, PageGrant> _grants;            // by one-time code
    QHash<QString, QPair<QString, QString>> _providerTokens;  // token → (provider, email)
    QHash<int, KycPerson> _records;               // verification record → what it found
    QMap<int, QString> _bound;
    KycPerson _kycPerson;
    int _nextUserCode = 9001;
    int _nextRecord = 501;
};

}  // namespace korvtest
