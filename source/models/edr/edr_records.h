#pragma once
// The student-record kinds: documents, tabs, sections, activities, per-student
// texts, final texts, enrolled users and rights. One flat value each, linked
// to its parent by the parent's `no`; the same JSON map serves the server's
// answers and the local rows.
//
// Reading: codes and flags take the text form of any value ("null" when the
// key is missing or null); titles and texts must be strings ("" when absent);
// integers must be JSON integers (0 when absent); both dates are required
// ISO-8601 texts (a zone is converted, none means local time). A value of the
// wrong kind throws korv::RecordParseError and builds nothing.
#include <optional>

#include <QList>
#include <QString>
#include <QStringList>

#include "common/korv_clock.h"
#include "common/korv_json.h"

enum class PermissionType { VIEW, MODIFY };
enum class PermissionScope { ALL, TAB, SECTION };
// Where an effective right comes from: nowhere, a right at the asked level,
// or a right at a wider level.
enum class PermissionOrigin { none, explicitGrant, inherited };
// The record kind a change signal or an edit lock is about.
enum class EdrDataScope {
    EDR_MAIN,
    EDR_TAB,
    EDR_SECTION,
    EDR_ACTIVITY,
    EDR_ACTIVITY_CONTENT,
    EDR_FINAL,
    EDR_PERMISSION,
    EDR_USER
};

// The bare value names, as stored and sent ("EDR_TAB", "MODIFY", "explicit").
QString edrDataScopeName(EdrDataScope scope);
std::optional<EdrDataScope> edrDataScopeFromName(const QString& name);
QString permissionTypeName(PermissionType type);
QString permissionScopeName(PermissionScope scope);
QString permissionOriginName(PermissionOrigin origin);
// Case-insensitive; none for a text that names no value.
std::optional<PermissionType> permissionTypeFromText(const QString& text);
std::optional<PermissionScope> permissionScopeFromText(const QString& text);
// The log form: the enum's name, "." and the value ("EdrDataScope.EDR_TAB").
QString edrEnumText(EdrDataScope scope);
QString edrEnumText(PermissionType type);
QString edrEnumText(PermissionScope scope);

namespace edr_json {
// The record date form: local wall time, "T", milliseconds, microseconds
// only when not zero, no zone.
QString dateText(korv::TimePoint t);
}  // namespace edr_json

struct EdrMain {
    QString no;
    QString groupcode;
    QString usercode;
    QString edrtitle;
    korv::TimePoint insertdate{};
    korv::TimePoint modifydate{};
    QString del_yn;

    static EdrMain fromJson(const korv::Json& json);
    korv::Json toJson() const;
};

struct EdrTab {
    QString no;
    QString edrcode;
    QString usercode;
    QString tabtitle;
    int limits = 0;
    QStringList tags;
    QString tabdesc;
    QString tabcontent;
    korv::TimePoint insertdate{};
    korv::TimePoint modifydate{};
    QString del_yn;

    static EdrTab fromJson(const korv::Json& json);
    korv::Json toJson() const;
    // The creation form: every value a text, tags as a JSON array text, no
    // `no` and no `del_yn`.
    korv::Json toJsonForCreate() const;
};

struct EdrSection {
    QString no;
    QString tabcode;
    QString sectiontitle;
    int limits = 0;
    int displayorder = 0;
    korv::TimePoint insertdate{};
    korv::TimePoint modifydate{};
    QString del_yn;

    static EdrSection fromJson(const korv::Json& json);
    korv::Json toJson() const;
};

struct EdrActivity {
    QString no;
    QString sectioncode;
    QString activitytitle;
    QString activitydesc;
    QStringList boxcodes;
    int displayorder = 0;
    korv::TimePoint insertdate{};
    korv::TimePoint modifydate{};
    QString del_yn;

    static EdrActivity fromJson(const korv::Json& json);
    korv::Json toJson() const;
};

struct EdrActivityContent {
    QString no;
    QString activitycode;
    QString studentusercode;
    QString writerusercode;
    QString content;
    int displayorder = 0;
    korv::TimePoint insertdate{};
    korv::TimePoint modifydate{};
    QString del_yn;

    static EdrActivityContent fromJson(const korv::Json& json);
    korv::Json toJson() const;
};

struct EdrFinal {
    QString no;
    QString edrcode;
    QString groupcode;
    QString writerusercode;
    QString studentusercode;
    std::optional<QString> tabcode;
    std::optional<QString> sectioncode;
    QString finalcontent;
    korv::TimePoint insertdate{};
    korv::TimePoint modifydate{};
    QString del_yn;

    static EdrFinal fromJson(const korv::Json& json);
    korv::Json toJson() const;
};

struct EdrUser {
    QString no;
    QString edrcode;
    QString groupcode;
    QString usercode;
    QString usertype;
    QString username;
    QString userdesc;
    QString usergrade;
    QString userclass;
    QString usernumber;
    QString userimage = QStringLiteral("default");
    QString userimagebg = QStringLiteral("default");
    korv::TimePoint insertdate{};
    korv::TimePoint modifydate{};
    QString del_yn = QStringLiteral("N");

    static EdrUser fromJson(const korv::Json& json);
    korv::Json toJson() const;
};

struct EdrPermission {
    QString no;
    QString edrcode;
    QString usercode;
    PermissionType permission = PermissionType::VIEW;
    PermissionScope permissionscope = PermissionScope::ALL;
    QString tabcode;
    QString sectioncode;
    korv::TimePoint insertdate{};
    korv::TimePoint modifydate{};
    QString del_yn;

    static EdrPermission fromJson(const korv::Json& json);
    korv::Json toJson() const;
    // Takes the other record's right, scope, tab and section codes, modify
    // time and deletion flag; keeps its own code, document, user and insert time.
    void setData(const EdrPermission& other);
};

// A tab or section code that is absent: the parse gives "null" for a missing
// code, a record built here gives "".
inline bool edrCodeGiven(const QString& code) { return !code.isEmpty() && code != QLatin1String("null"); }

// Codes sort as numbers when both are digits ("9" before "10"), else as text.
bool edrCodeLess(const QString& a, const QString& b);
