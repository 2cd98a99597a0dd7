#pragma once
// The record server of the loopback REST server: a store behind every
// student-record route, the document service's page images and a fake model
// on "/api/edr/gpt/*". It numbers what it creates ("insertedRecordNo",
// "displayOrder"), stamps every change with its own clock, answers fetches
// changed since a time, keeps deletes as "Y", holds locks with owners and
// refuses with 403 a write by a user without rights or a member that names
// another user than the token's.
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include "common/korv_clock.h"
#include "common/korv_json.h"
#include "support/rest_server.h"

namespace korvtest {

class EdrRecordStore {
public:
    // Kinds: "main", "tab", "section", "activity", "content", "final", "user", "permission".
    explicit EdrRecordStore(RestServer& rest);

    // A record put in as the server holds it (its "no" and dates filled in
    // when missing); returns it.
    korv::Json seed(const QString& kind, korv::Json record);
    // A change made by someone else: the members set, stamped now.
    void change(const QString& kind, const QString& no, const korv::Json& members);
    void remove(const QString& kind, const QString& no);

    QList<korv::Json> records(const QString& kind) const { return _records.value(kind); }
    // Live records of a kind whose member equals the value (all live ones for an empty member).
    QList<korv::Json> live(const QString& kind, const char* member = "", const QString& value = QString()) const;
    std::optional<korv::Json> find(const QString& kind, const QString& no) const;

    // The server's clock: each change is one second after the one before.
    korv::TimePoint now() const { return _now; }
    QString stamp();

    // Writes by this user are refused with 403.
    QSet<QString> readOnlyUsers;
    // Lock owners by "<scope>:<data number>".
    QHash<QString, QString> lockOwners;
    // What the fake model was sent, last call first member.
    QList<korv::Json> modelCalls;
    // The model's answer body and status for the next calls.
    korv::Json modelAnswer = korv::Json{{"result", "draft"}};
    int modelStatus = 200;
    // The page images "/pdfpagestoimages" answers.
    QStringList pageImages;
    // The default preset list.
    korv::Json presets = korv::Json::array();

private:
    Response handle(const QString& route, const RestCall& call);
    Response fetch(const QString& kind, const RestCall& call, const char* member, bool list);
    Response create(const QString& kind, const RestCall& call);
    QString nextNo();
    int nextOrder(const QString& kind, const char* parentMember, const QString& parent) const;
    bool refused(const RestCall& call) const;

    QHash<QString, QList<korv::Json>> _records;
    korv::TimePoint _now;
    qint64 _nextNo = 1000;
};

}  // namespace korvtest
