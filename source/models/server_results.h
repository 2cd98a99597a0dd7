#pragma once
// Small answers of the account routes: device registration, account results
// and mail verification steps.
#include <optional>

#include <QList>
#include <QString>

#include "common/korv_json.h"

// Device registration ("set_deviceinformation").
class Token {
public:
    QString usercode;
    QString uuid;
    QString ver;
    QString token;
    QString apn_token;
    QString voip_token;

    static Token fromJson(const korv::Json& map);
};

// Outcome of password reset, registration or deletion.
class Result {
public:
    QString resultcode;
    QString email;
    QString message;
    std::optional<QString> usercode;

    // "email" and "message" must be present texts.
    static Result fromJson(const korv::Json& map);
};

// Outcome of a mail verification step.
class Registration {
public:
    bool result = false;
    QString mail;
    QString authkey = QStringLiteral("0");
    std::optional<QString> errorCode;
    std::optional<QString> errorMessage;

    static Registration fromJson(const korv::Json& map);
    bool hasError() const;
};

// Last answers kept for the screens that read them.
QList<Token>& tokenList();
QList<Result>& resultList();
QList<Registration>& regList();
