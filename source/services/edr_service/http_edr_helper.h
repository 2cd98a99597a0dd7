#pragma once
// The student-record REST client: one call per record route, the lock routes,
// the language-model proxy and the document service. It holds no state.
//
// Members that name the acting user (the "usercode" of fetches and locks, the
// "writerusercode" of writes, the owner of a new document, the author of a new
// tab) always carry the signed-in user; with nobody signed in nothing is sent.
// Fetches say how they ended (a failure never reads as "nothing changed" to a
// caller that could tell); a 200 whose records do not parse throws.
#include <optional>
#include <stdexcept>

#include <QList>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include "common/korv_clock.h"
#include "common/korv_json.h"
#include "lib_data/http_helpers/rest_result.h"
#include "models/edr/edr_records.h"

class User;
namespace korv {
class HttpClientWithTimeout;
}

// A language-model answer that is not one: its text carries the server's
// "error" value, or the failure underneath.
class EdrModelError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class HttpEdrHelper {
public:
    using Since = std::optional<korv::TimePoint>;
    template <class T>
    using Fetched = korv::rest::Result<QList<T>>;

    HttpEdrHelper();

    // The signed-in user's code; none when nobody is (nothing is sent then).
    static std::optional<QString> actingUserCode();
    // The code a create answered under "insertedRecordNo"; none when it is
    // missing, null, empty, "null" or "0" (no record was made).
    static std::optional<QString> insertedCode(const korv::Json& answer);

    // ---- fetches (a since-time adds "modifydate")
    QCoro::Task<Fetched<EdrMain>> getEdrMain(QString userCode, Since since = std::nullopt);
    QCoro::Task<Fetched<EdrUser>> getEdrUserListByEdrCode(QString edrCode, Since since = std::nullopt);
    QCoro::Task<Fetched<EdrPermission>> getEdrPermissionList(QString userCode, Since since = std::nullopt);
    QCoro::Task<Fetched<EdrTab>> getEdrTabListByEdrCode(QString edrCode, Since since = std::nullopt);
    QCoro::Task<Fetched<EdrSection>> getEdrSectionListByTabCodes(QStringList tabCodes, Since since = std::nullopt);
    QCoro::Task<Fetched<EdrActivity>> getEdrActivitiesBySectionCodes(QStringList sectionCodes,
                                                                     Since since = std::nullopt);
    QCoro::Task<Fetched<EdrActivityContent>> getEdrActivityContentsByActivityCodes(QStringList activityCodes,
                                                                                   Since since = std::nullopt);
    QCoro::Task<Fetched<EdrFinal>> getEdrfinalListByEdrCode(QString edrCode, Since since = std::nullopt);
    // The preset objects as sent (the preset service reads them).
    QCoro::Task<QList<korv::Json>> getDefaultEdrPreset();

    // ---- creates
    QCoro::Task<std::optional<QString>> createEdrMain(EdrMain document);
    QCoro::Task<std::optional<QString>> createEdrTab(EdrTab tab);
    // The answer object ("insertedRecordNo", "displayOrder"); {} on failure.
    QCoro::Task<korv::Json> createEdrSection(int limits, QString sectionTitle, QString tabCode);
    QCoro::Task<korv::Json> createEdrActivity(QString activityDesc, QString activityTitle, QStringList boxCodes,
                                              QString sectionCode);
    QCoro::Task<korv::Json> createEdrActivityContent(EdrActivityContent content);
    // One answer object per content, in order; empty on failure.
    QCoro::Task<QList<korv::Json>> createEdrActivityContentBulk(QList<EdrActivityContent> contents);
    QCoro::Task<korv::Json> createEdrFinal(QString edrCode, QString finalContent, QString groupCode,
                                           QString sectionCode, QString studentUserCode);
    QCoro::Task<korv::Json> createEdrUser(QString edrCode, User user);
    QCoro::Task<std::optional<QString>> createEdrPermission(EdrPermission permission);

    // ---- updates and deletes: true exactly on 200
    QCoro::Task<bool> updateEdrMain(QString edrCode, QString edrTitle);
    QCoro::Task<bool> updateEdrTab(QString tabCode, QString tabTitle, QStringList tags, QString tabDesc,
                                   QString tabContent, int limits);
    QCoro::Task<bool> updateEdrsection(int displayOrder, QString sectionCode,
                                       std::optional<QString> sectionTitle = std::nullopt,
                                       std::optional<int> limits = std::nullopt);
    QCoro::Task<bool> updateEdrActivity(QString activityCode, std::optional<int> displayOrder,
                                        std::optional<QString> activityTitle = std::nullopt,
                                        std::optional<QString> activityDesc = std::nullopt);
    QCoro::Task<bool> updateEdrActivityContent(QString activityContentCode, QString content);
    // Items {"activitycontentcode", "displayorder"}.
    QCoro::Task<bool> updateBulkEdrActivityContents(QList<korv::Json> updates);
    QCoro::Task<bool> updateEdrFinal(QString finalCode, QString finalContent, QString groupCode);

    QCoro::Task<bool> deleteEdrMain(QString edrCode);
    QCoro::Task<bool> deleteEdrUser(QString edrCode, QString groupCode, QString userCode);
    QCoro::Task<bool> deleteEdrPermission(QString permissionCode);
    QCoro::Task<bool> deleteEdrTab(QString tabCode);
    QCoro::Task<bool> deleteEdrSection(QString sectionCode);
    QCoro::Task<bool> deleteEdrActivity(QString activityCode);
    QCoro::Task<bool> deleteEdrActivityContent(QString activityContentCode);
    QCoro::Task<bool> deleteEdrFinal(QString finalCode);

    // ---- edit locks: the answer object; a refusal of the route reads as
    // {"success": false, "message": ...}. The lock holder is the signed-in user.
    QCoro::Task<korv::Json> lockEdrData(QString edrDataNo, EdrDataScope scope);
    QCoro::Task<korv::Json> unlockEdrData(QString edrDataNo, EdrDataScope scope);

    // ---- language model: the answer object on 2xx; otherwise EdrModelError.
    QCoro::Task<korv::Json> getGptResponse(QString modelName, QString systemMsg, QString userMsg);
    QCoro::Task<korv::Json> getGptResponseCanAttachImg(QStringList imageUrls, QString systemMsg, QString userMsg);

    // ---- document service: none on any failure (logged).
    QCoro::Task<std::optional<QString>> pdfPageExtract(QString code, QString userCode);
    QCoro::Task<std::optional<QStringList>> pdfPagesToJpg(QString code, QString userCode);

private:
    std::shared_ptr<korv::HttpClientWithTimeout> _client;
};
