#include "support/account_desk.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QUrlQuery>
#include <QUuid>

#include "support/loopback_server.h"
#include "support/rest_server.h"

namespace korvtest {

using korv::Json;

namespace desk_detail {

std::string s(const QString& text) { return text.toStdString(); }

QString randomDigits(int n) {
    QString out;
    for (int i = 0; i < n; ++i) out += QChar(u'0' + QRandomGenerator::global()->bounded(10));
    return out;
}

QString challengeOf(const QString& verifier) {
    return QString::fromLatin1(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

Json resultRecord(const QString& code, const QString& email, const QString& userCode = QString()) {
    Json r{{"resultcode", s(code)}, {"email", s(email)}, {"message", ""}};
    if (!userCode.isEmpty()) r["usercode"] = s(userCode);
    return r;
}

// A page grant lives as long as a browser round trip may take.
constexpr auto kGrantLifetime = std::chrono::minutes(5);

}  // namespace desk_detail

AccountDesk::AccountDesk() : _limits(Limits{}) {}

AccountDesk::AccountDesk(Limits limits) : _limits(limits) {}

void AccountDesk::addAccount(Account account) {
    account.email = account.email.toLower();
    _accounts.removeIf([&](const Account& a) { return a.email == account.email; });
    _accounts << account;
}

std::optional<AccountDesk::Account> AccountDesk::account(const QString& email) const {
    for (const Account& a : _accounts) {
        if (a.email == email.toLower()) return a;
    }
    return std::nullopt;
}

QString AccountDesk::mailedCode(const QString& email) const { return _codes.value(email.toLower()).code; }

void AccountDesk::setProviderPerson(const QString& provider, ProviderPerson person) { _people[provider] = person; }

QString AccountDesk::issueCode(const QString& email) {
    MailedCode code{desk_detail::randomDigits(7), korv::nowMicros(), 0};
    _codes[email.toLower()] = code;
    if (mailSink) mailSink(email.toLower(), code.code);
    return code.code;
}

AccountDesk::CodeCheck AccountDesk::checkCode(const QString& email, const QString& typed) {
    const QString key = email.toLower();
    if (!_codes.contains(key)) return CodeCheck::none;
    MailedCode& mailed = _codes[key];
    if (korv::nowMicros() - mailed.issuedAt > _limits.codeLifetime) {
        _codes.remove(key);
        return CodeCheck::expired;
    }
    if (typed != mailed.code) {
        if (++mailed.wrongTries >= _limits.wrongTries) {
            _codes.remove(key);
            return CodeCheck::exhausted;
        }
        return CodeCheck::wrong;
    }
    _codes.remove(key);
    return CodeCheck::ok;
}

QString AccountDesk::visitPage(const QUrl& page) {
    const QUrlQuery q(page);
    const QString redirect = q.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded);
    const QString state = q.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
    const QStringList parts = page.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const bool kyc = parts.value(0) == QLatin1String("kyc");
    const QString name = kyc ? QStringLiteral("kyc") : parts.value(1);
    QUrl answer(redirect);
    QUrlQuery a;
    a.addQueryItem(QStringLiteral("state"), state);
    const QString decision = kyc ? QStringLiteral("allow") : _people.value(name).decision;
    if (q.queryItemValue(QStringLiteral("code_challenge_method")) != QLatin1String("S256") ||
        q.queryItemValue(QStringLiteral("code_challenge")).isEmpty()) {
        a.addQueryItem(QStringLiteral("error"), QStringLiteral("invalid_request"));
    } else if (decision != QLatin1String("allow")) {
        a.addQueryItem(QStringLiteral("error"), decision);
    } else {
        const QString code = QUuid::createUuid().toString(QUuid::WithoutBraces);
        _grants[code] = PageGrant{name, q.queryItemValue(QStringLiteral("mode")),
                                  q.queryItemValue(QStringLiteral("code_challenge")), state, korv::nowMicros()};
        a.addQueryItem(QStringLiteral("code"), code);
    }
    answer.setQuery(a);
    return answer.toString(QUrl::FullyEncoded);
}

Json AccountDesk::exchange(const RestCall& call, const QString& name, int* status) {
    const QString code = call.text("code");
    *status = 400;
    // A code is good for one exchange, by the holder of the verifier.
    if (!_grants.contains(code)) return Json{{"error", "invalid_grant"}};
    const PageGrant grant = _grants.take(code);
    if (grant.name != name || korv::nowMicros() - grant.issuedAt > desk_detail::kGrantLifetime ||
        desk_detail::challengeOf(call.text("code_verifier")) != grant.challenge || call.text("state") != grant.state) {
        return Json{{"error", "invalid_grant"}};
    }
    *status = 200;
    if (name == QLatin1String("kyc")) {
        const int record = _nextRecord++;
        _records[record] = _kycPerson;
        if (grant.mode == QLatin1String("guardian")) return Json{{"guardian_age", _kycPerson.guardianAge}, {"ok", _kycPerson.ok}};
        return Json{{"pk", record}, {"age", _kycPerson.age}, {"ok", _kycPerson.ok}};
    }
    const QString token = QStringLiteral("fake-") + name + QLatin1Char('-') + QUuid::createUuid().toString(QUuid::WithoutBraces);
    _providerTokens[token] = {name, _people.value(name).email};
    return Json{{name == QLatin1String("naver") ? "access_token" : "id_token", desk_detail::s(token)}};
}

Json AccountDesk::signInRecord(RestServer& rest, const Account& account) const {
    const QString token = QStringLiteral("desk-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    rest.addToken(token, account.userCode);
    return Json{{"resultcode", "0"},
                {"usercode", desk_detail::s(account.userCode)},
                {"username", desk_detail::s(account.email.section(QLatin1Char('@'), 0, 0))},
                {"email", desk_detail::s(account.email)},
                {"groupcode", "0"},
                {"del_yn", desk_detail::s(account.delYn)},
                {"access_token", desk_detail::s(token)},
                {"refresh_token", desk_detail::s(QStringLiteral("desk-refresh-") + QUuid::createUuid().toString(QUuid::WithoutBraces))},
                {"expires_in", 7 * 24 * 3600}};
}

Json AccountDesk::providerCheck(RestServer& rest, const QString& provider, const QString& token) const {
    const auto who = _providerTokens.value(token);
    if (who.first != provider) return Json{{"success", false}};
    Json answer{{"success", true}, {"email", desk_detail::s(who.second)}, {"provider", desk_detail::s(provider)}};
    const auto member = who.second.isEmpty() ? std::nullopt : account(who.second);
    answer["userinfo"] = member ? signInRecord(rest, *member) : Json{{"usercode", "0"}};
    return answer;
}

void AccountDesk::install(RestServer& rest, std::function<Response(const RestCall&)> fallbackLogin,
                          std::function<std::optional<Json>(const Account&)> memberRecord) {
    using desk_detail::s;
    const auto route = [&rest](const char* method, const char* path, bool prefix, RestAnswer answer) {
        RestRoute r;
        r.method = method;
        r.path = QString::fromLatin1(path);
        r.prefix = prefix;
        r.auth = false;
        r.answer = std::move(answer);
        rest.addRoute(std::move(r));
    };
    // The code request of a registration mails a code to any address; that
    // of a reset only to a registered one ("authkey" "0" otherwise). The
    // answer carries the code, as the clients' contract has it.
    route("POST", "sendmail", false, [this](const RestCall& c) {
        const QString to = c.text("receiver").toLower();
        return Response::json(Json::array({Json{{"result", true}, {"mail", s(to)}, {"authkey", s(issueCode(to))}}}));
    });
    route("POST", "sendmailck", false, [this](const RestCall& c) {
        const QString to = c.text("receiver").toLower();
        const QString code = account(to) ? issueCode(to) : QStringLiteral("0");
        return Response::json(Json::array({Json{{"result", true}, {"mail", s(to)}, {"authkey", s(code)}}}));
    });
    // "2": the code is wrong, expired or used up; "1": the address is taken.
    route("POST", "reguser", false, [this](const RestCall& c) {
        const QString email = c.text("email").toLower();
        const QString member = c.text("usercode");
        if (checkCode(email, c.text("authcode")) != CodeCheck::ok) {
            return Response::json(Json::array({desk_detail::resultRecord(QStringLiteral("2"), email)}));
        }
        if (account(email)) return Response::json(Json::array({desk_detail::resultRecord(QStringLiteral("1"), email)}));
        Account changed;
        const bool change = !member.isEmpty() && member != QLatin1String("0");
        for (const Account& a : _accounts) {
            if (change && a.userCode == member) changed = a;
        }
        if (change && !changed.userCode.isEmpty()) _accounts.removeIf([&](const Account& a) { return a.userCode == member; });
        const QString code = change ? member : QString::number(_nextUserCode++);
        addAccount(Account{email, c.text("pass"), code});
        return Response::json(Json::array({desk_detail::resultRecord(QStringLiteral("0"), email, code)}));
    });
    route("POST", "passreset", false, [this](const RestCall& c) {
        const QString email = c.text("email").toLower();
        if (!account(email)) return Response::json(Json::array({desk_detail::resultRecord(QStringLiteral("1"), email)}));
        if (checkCode(email, c.text("authcode")) != CodeCheck::ok) {
            return Response::json(Json::array({desk_detail::resultRecord(QStringLiteral("2"), email)}));
        }
        for (Account& a : _accounts) {
            if (a.email == email) a.password = c.text("pass");
        }
        return Response::json(Json::array({desk_detail::resultRecord(QStringLiteral("0"), email)}));
    });
    route("POST", "loginuser", false, [this, &rest, fallbackLogin, memberRecord](const RestCall& c) {
        const auto who = account(c.text("email"));
        if (!who) {
            if (fallbackLogin) return fallbackLogin(c);
            return Response::json(Json::array({Json{{"resultcode", "1"}}}));
        }
        if (who->password != c.text("pass")) return Response::json(Json::array({Json{{"resultcode", "2"}}}));
        const auto record = memberRecord ? memberRecord(*who) : std::nullopt;
        return Response::json(Json::array({record ? *record : signInRecord(rest, *who)}));
    });
    // The provider checks.
    route("POST", "api/oauth/kakaocheck", false, [this, &rest](const RestCall& c) {
        return Response::json(providerCheck(rest, QStringLiteral("kakao"), c.text("idToken")));
    });
    route("POST", "api/oauth/navercheck", false, [this, &rest](const RestCall& c) {
        return Response::json(providerCheck(rest, QStringLiteral("naver"), c.text("accessToken")));
    });
    // The outside pages: a browser is sent on to the app's link at once.
    const auto page = [this](const RestCall& c) {
        QUrl url;
        url.setPath(QLatin1Char('/') + c.request.path.section(QLatin1Char('/'), 1));
        url.setQuery(c.request.query);
        return Response::redirect(visitPage(url).toUtf8());
    };
    route("GET", "oauth/", true, [page](const RestCall& c) { return page(c); });
    route("GET", "kyc/start", false, [page](const RestCall& c) { return page(c); });
    route("POST", "oauth/", true, [this](const RestCall& c) {
        int status = 400;
        const Json answer = exchange(c, c.pathParts.value(0), &status);
        return Response::json(answer, status);
    });
    route("POST", "kyc/result", false, [this](const RestCall& c) {
        int status = 400;
        const Json answer = exchange(c, QStringLiteral("kyc"), &status);
        return Response::json(answer, status);
    });
    route("POST", "kyc/setusercode", false, [this](const RestCall& c) {
        const Json id = c.field("userid");
        const int record = id.is_number_integer() ? id.get<int>() : c.text("userid").toInt();
        const QString member = c.text("usercode");
        if (!_records.contains(record) || _bound.contains(record) || member.isEmpty() || member == QLatin1String("0")) {
            return Response::json(Json{{"ok", false}});
        }
        _bound[record] = member;
        return Response::json(Json{{"ok", true}});
    });
}

}  // namespace korvtest
