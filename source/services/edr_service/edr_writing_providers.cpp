// The providers of activities, per-student texts and final texts.
#include <algorithm>
#include <vector>

#include "common/debug_log.h"
#include "common/korv_time_text.h"
#include "services/edr_service/edr_provider_internal.h"
#include "services/edr_service/edr_providers.h"
#include "services/edr_service/http_edr_helper.h"

using namespace edr_provider_detail;

namespace {

// A content as made: the server's code and position, the caller's fields.
EdrActivityContent edrCreatedContent(const EdrActivityContent& asked, const korv::Json& answer, const QString& code) {
    EdrActivityContent c = asked;
    c.no = code;
    c.displayorder = edrDisplayOrderOf(answer);
    c.modifydate = asked.insertdate;
    return c;
}

bool edrSameStudentRow(const EdrActivityContent& c, const QString& activity, const QString& student) {
    return c.activitycode == activity && c.studentusercode == student;
}

}  // namespace

// ---------------------------------------------------------------- EdrActivityProvider

EdrActivityProvider& EdrActivityProvider::instance() {
    static EdrActivityProvider* provider = new EdrActivityProvider();
    return *provider;
}

void EdrActivityProvider::setEdrActivityPool(QList<EdrActivity> pool, bool wantToNotify) {
    _pool = std::move(pool);
    edrDropDeleted(_pool);
    if (wantToNotify) callEdrActivityNotifyListeners();
}

void EdrActivityProvider::callEdrActivityNotifyListeners() {
    notifyAs("활동", QStringLiteral("callEdrActivityNotifyListeners"));
}

std::optional<EdrActivity> EdrActivityProvider::getMostRecentlyUpdatedActivity() { return edrNewestOf(_pool); }

QStringList EdrActivityProvider::getActivityCodeList() const { return edrCodesOf(_pool); }

QList<EdrActivity> EdrActivityProvider::getActivityListBySectionCode(const QString& sectionCode) const {
    QList<EdrActivity> out;
    for (const EdrActivity& a : _pool) {
        if (a.sectioncode == sectionCode) out << a;
    }
    return out;
}

void EdrActivityProvider::addTempActivity(QString tempCode, korv::TimePoint insertDate, korv::TimePoint modifyDate,
                                          QString sectionCode) {
    int highest = 0;
    for (const EdrActivity& a : std::as_const(_pool)) {
        if (a.sectioncode == sectionCode) highest = std::max(highest, a.displayorder);
    }
    EdrActivity temp;
    temp.no = std::move(tempCode);
    temp.sectioncode = std::move(sectionCode);
    temp.displayorder = highest + 1;
    temp.insertdate = insertDate;
    temp.modifydate = modifyDate;
    temp.del_yn = QStringLiteral("N");
    _pool.append(temp);
    notifyAs("활동", QStringLiteral("addTempActivity"));
}

void EdrActivityProvider::removeTempAcitivy(const QString& tempCode) { edrRemoveByNo(_pool, tempCode); }

QCoro::Task<void> EdrActivityProvider::addActivity(QString activityDesc, QString activityTitle, QStringList boxCodes,
                                                   korv::TimePoint insertDate, korv::TimePoint modifyDate,
                                                   QString sectionCode) {
    HttpEdrHelper http;
    const korv::Json answer = co_await http.createEdrActivity(activityDesc, activityTitle, boxCodes, sectionCode);
    const std::optional<QString> code = HttpEdrHelper::insertedCode(answer);
    if (!code) {
        qaivDebugEDR(QStringLiteral("db에 activity insrt실패"));
        edrFail(QStringLiteral("db에 activity 추가 실패"), false);
    }
    EdrActivity a;
    a.no = *code;
    a.sectioncode = sectionCode;
    a.activitytitle = activityTitle;
    a.activitydesc = activityDesc;
    a.boxcodes = boxCodes;
    a.displayorder = edrDisplayOrderOf(answer);
    a.insertdate = insertDate;
    a.modifydate = modifyDate;
    a.del_yn = QStringLiteral("N");
    _pool.append(a);
    co_await sendEdrSignal(EdrDataScope::EDR_ACTIVITY);
    notifyAs("활동", QStringLiteral("addActivity"));
}

QCoro::Task<void> EdrActivityProvider::updateActivity(QString activityCode, std::optional<QString> activityDesc,
                                                      std::optional<QString> activityTitle,
                                                      korv::TimePoint modifyDate) {
    if (!edrFindByNo(_pool, activityCode)) {
        qaivDebugEDR(QStringLiteral("activityCode에 해당하는 데이터가 없음"));
        edrFail(QStringLiteral("activityCode가 일치하는 데이터가 provider에 없음"), false);
    }
    HttpEdrHelper http;
    const std::optional<int> noOrder;
    const bool ok = co_await http.updateEdrActivity(activityCode, noOrder, activityTitle, activityDesc);
    if (!ok) edrFail(QStringLiteral("db에서 activity 업데이트 실패"));
    co_await sendEdrSignal(EdrDataScope::EDR_ACTIVITY, activityCode);
    for (EdrActivity& a : _pool) {
        if (a.no != activityCode) continue;
        if (activityTitle) a.activitytitle = *activityTitle;
        if (activityDesc) a.activitydesc = *activityDesc;
        a.modifydate = modifyDate;
        break;
    }
    edrSortByDisplayOrder(_pool);
    notifyAs("활동", QStringLiteral("updateActivity"));
}

QCoro::Task<void> EdrActivityProvider::removeActivity(QString activityCode) {
    HttpEdrHelper http;
    const bool ok = co_await http.deleteEdrActivity(activityCode);
    if (!ok) edrFail(QStringLiteral("db에서 activity 제거 실패"));
    edrRemoveByNo(_pool, activityCode);
    co_await sendEdrSignal(EdrDataScope::EDR_ACTIVITY, activityCode);
    notifyAs("활동", QStringLiteral("removeActivity"));
}

QCoro::Task<void> EdrActivityProvider::handleReorderForActivity(QList<EdrActivity>& activities, QString sectionCode,
                                                                int oldIndex, int newIndex) {
    if (oldIndex < newIndex) newIndex -= 1;
    if (oldIndex == newIndex || oldIndex < 0 || oldIndex >= activities.size() || newIndex < 0 ||
        newIndex >= activities.size())
        co_return;
    const QList<EdrActivity> snapshot = activities;
    QHash<QString, int> before;
    for (const EdrActivity& a : std::as_const(activities)) before.insert(a.no, a.displayorder);
    activities.move(oldIndex, newIndex);
    const korv::TimePoint now = korv::nowMicros();
    QList<int> changed;
    for (int i = 0; i < activities.size(); ++i) {
        EdrActivity& a = activities[i];
        a.displayorder = i + 1;
        if (before.value(a.no) != a.displayorder && !a.no.startsWith(QLatin1String("temp"))) {
            a.modifydate = now;
            changed << i;
        }
    }
    if (changed.isEmpty()) co_return;

    HttpEdrHelper http;
    std::vector<QCoro::Task<bool>> requests;
    for (int i : std::as_const(changed)) {
        const std::optional<int> order = activities[i].displayorder;
        requests.push_back(http.updateEdrActivity(activities[i].no, order));
    }
    const auto sameSection = [&sectionCode](const EdrActivity& a) { return a.sectioncode == sectionCode; };
    _pool.removeIf(sameSection);
    _pool.append(activities);
    notifyAs("활동", QStringLiteral("handleReorderForActivity"));
    bool allOk = true;
    for (auto& request : requests) {
        const bool ok = co_await std::move(request);
        allOk = allOk && ok;
    }
    if (!allOk) {
        qaivDebugEDR(QStringLiteral("EdrActivity displayorder DB 업데이트 실패"));
        _pool.removeIf(sameSection);
        _pool.append(snapshot);
        activities = snapshot;
        throw EdrProviderError(QStringLiteral("EdrActivity displayorder DB 업데이트 실패"));
    }
    qaivDebugEDR(QStringLiteral("EdrActivity displayorder DB 업데이트 성공"));
    co_await sendEdrSignal(EdrDataScope::EDR_ACTIVITY);
}

// ---------------------------------------------------------------- EdrActivityContentProvider

EdrActivityContentProvider& EdrActivityContentProvider::instance() {
    static EdrActivityContentProvider* provider = new EdrActivityContentProvider();
    return *provider;
}

void EdrActivityContentProvider::setEdrActivityContentPool(QList<EdrActivityContent> pool, bool wantToNotify) {
    _pool = std::move(pool);
    edrDropDeleted(_pool);
    if (wantToNotify) callEdrActivityContentNotifyListeners();
}

void EdrActivityContentProvider::callEdrActivityContentNotifyListeners() {
    notifyAs("활동기록", QStringLiteral("callEdrActivityContentNotifyListeners"));
}

std::optional<EdrActivityContent> EdrActivityContentProvider::getMostRecentlyUpdatedActivityContent() {
    return edrNewestOf(_pool);
}

QStringList EdrActivityContentProvider::getActivityContentCodeList() const { return edrCodesOf(_pool); }

QList<EdrActivityContent> EdrActivityContentProvider::getActivityContentByActivityCode(
    const QString& activityCode) const {
    QList<EdrActivityContent> out;
    for (const EdrActivityContent& c : _pool) {
        if (c.activitycode == activityCode) out << c;
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const EdrActivityContent& a, const EdrActivityContent& b) { return edrCodeLess(a.no, b.no); });
    return out;
}

QStringList EdrActivityContentProvider::getStudentCodeListByActivityCode(const QString& activityCode) const {
    QStringList out;
    for (const EdrActivityContent& c : _pool) {
        if (c.activitycode == activityCode && !out.contains(c.studentusercode)) out << c.studentusercode;
    }
    std::sort(out.begin(), out.end());
    return out;
}

QCoro::Task<void> EdrActivityContentProvider::addActivityContent(EdrActivityContent content) {
    HttpEdrHelper http;
    const korv::Json answer = co_await http.createEdrActivityContent(content);
    const std::optional<QString> code = HttpEdrHelper::insertedCode(answer);
    if (!code) edrFail(QStringLiteral("activityContent db에 insert 실패"));
    if (const auto me = HttpEdrHelper::actingUserCode()) content.writerusercode = *me;
    _pool.append(edrCreatedContent(content, answer, *code));
    co_await sendEdrSignal(EdrDataScope::EDR_ACTIVITY_CONTENT, *code);
    notifyAs("활동기록", QStringLiteral("addActivityContent"));
}

QCoro::Task<void> EdrActivityContentProvider::addActivityContentFront(EdrActivityContent& content) {
    content.displayorder = -1;
    HttpEdrHelper http;
    const korv::Json answer = co_await http.createEdrActivityContent(content);
    const std::optional<QString> code = HttpEdrHelper::insertedCode(answer);
    if (!code) edrFail(QStringLiteral("activityContent db에 insert 실패"));
    for (EdrActivityContent& c : _pool) {
        if (edrSameStudentRow(c, content.activitycode, content.studentusercode)) c.displayorder += 1;
    }
    EdrActivityContent made = edrCreatedContent(content, answer, *code);
    if (const auto me = HttpEdrHelper::actingUserCode()) made.writerusercode = *me;
    _pool.append(made);
    co_await sendEdrSignal(EdrDataScope::EDR_ACTIVITY_CONTENT);
    notifyAs("활동기록", QStringLiteral("addActivityContentFront"));
}

QCoro::Task<void> EdrActivityContentProvider::addActivityContentBulk(QList<EdrActivityContent> contents) {
    HttpEdrHelper http;
    const QList<korv::Json> answers = co_await http.createEdrActivityContentBulk(contents);
    // Every content needs its own code: a short or code-less answer leaves the pool alone.
    QList<EdrActivityContent> made;
    for (int i = 0; i < contents.size() && i < answers.size(); ++i) {
        const auto code = HttpEdrHelper::insertedCode(answers[i]);
        if (!code) break;
        EdrActivityContent c = edrCreatedContent(contents[i], answers[i], *code);
        if (const auto me = HttpEdrHelper::actingUserCode()) c.writerusercode = *me;
        made << c;
    }
    if (answers.isEmpty() || made.size() != contents.size()) edrFail(QStringLiteral("activityContentBulk db에 insert 실패"));
    _pool.append(made);
    co_await sendEdrSignal(EdrDataScope::EDR_ACTIVITY_CONTENT);
    notifyAs("활동기록", QStringLiteral("addActivityContentBulk"));
}

QCoro::Task<void> EdrActivityContentProvider::addActivityContentFrontBulk(QList<EdrActivityContent>& contents) {
    for (EdrActivityContent& c : contents) c.displayorder = -1;
    HttpEdrHelper http;
    const QList<korv::Json> answers = co_await http.createEdrActivityContentBulk(contents);
    QList<EdrActivityContent> made;
    for (int i = 0; i < contents.size() && i < answers.size(); ++i) {
        const auto code = HttpEdrHelper::insertedCode(answers[i]);
        if (!code) break;
        EdrActivityContent c = edrCreatedContent(contents[i], answers[i], *code);
        if (const auto me = HttpEdrHelper::actingUserCode()) c.writerusercode = *me;
        made << c;
    }
    if (answers.isEmpty() || made.size() != contents.size()) edrFail(QStringLiteral("activityContentBulk db에 insert 실패"));
    for (const EdrActivityContent& m : std::as_const(made)) {
        for (EdrActivityContent& c : _pool) {
            if (edrSameStudentRow(c, m.activitycode, m.studentusercode)) c.displayorder += 1;
        }
        _pool.append(m);
    }
    co_await sendEdrSignal(EdrDataScope::EDR_ACTIVITY_CONTENT);
    notifyAs("활동기록", QStringLiteral("addActivityContentFrontBulk"));
}

QCoro::Task<void> EdrActivityContentProvider::addActivityContentBatch(QList<EdrActivityContent> contents) {
    HttpEdrHelper http;
    QList<EdrActivityContent> made;
    for (const EdrActivityContent& c : std::as_const(contents)) {
        const korv::Json answer = co_await http.createEdrActivityContent(c);
        const auto code = HttpEdrHelper::insertedCode(answer);
        if (!code) {
            qaivDebugEDR(QStringLiteral("activityContent db에 insert 실패: ") + c.studentusercode);
            continue;
        }
        EdrActivityContent m = edrCreatedContent(c, answer, *code);
        if (const auto me = HttpEdrHelper::actingUserCode()) m.writerusercode = *me;
        made << m;
    }
    _pool.append(made);
    co_await sendEdrSignal(EdrDataScope::EDR_ACTIVITY_CONTENT);
    notifyAs("활동기록", QStringLiteral("addActivityContentBatch"));
}

QCoro::Task<void> EdrActivityContentProvider::updateActivityContent(QString contentCode, QString content,
                                                                    bool notiflag) {
    if (!edrFindByNo(_pool, contentCode)) edrFail(QStringLiteral("activityContentCode에 해당하는 데이터가 없음"));
    HttpEdrHelper http;
    const bool ok = co_await http.updateEdrActivityContent(contentCode, content);
    if (!ok) {
        qaivDebugEDR(QStringLiteral("DB 업데이트 실패"));
        edrFail(QStringLiteral("activityContent db에 update 실패"), false);
    }
    for (EdrActivityContent& c : _pool) {
        if (c.no != contentCode) continue;
        c.content = content;
        c.modifydate = korv::nowMicros();
        break;
    }
    co_await sendEdrSignal(EdrDataScope::EDR_ACTIVITY_CONTENT, contentCode);
    qaivDebugEDR(QStringLiteral("updateActivityContent ") + contentCode);
    if (notiflag) notifyAs("활동기록", QStringLiteral("updateActivityContent"));
}

QCoro::Task<void> EdrActivityContentProvider::removeActivityContent(QString contentCode) {
    HttpEdrHelper http;
    const bool ok = co_await http.deleteEdrActivityContent(contentCode);
    if (!ok) edrFail(QStringLiteral("activityContent db에 remove 실패"));
    edrRemoveByNo(_pool, contentCode);
    co_await sendEdrSignal(EdrDataScope::EDR_ACTIVITY_CONTENT, contentCode);
    notifyAs("활동기록", QStringLiteral("removeActivityContent"));
}

QCoro::Task<void> EdrActivityContentProvider::handleReorderForStudent(QList<EdrActivityContent>& contents,
                                                                      QString activityCode, QString studentUserCode,
                                                                      int oldIndex, int newIndex) {
    if (oldIndex < newIndex) newIndex -= 1;
    if (oldIndex == newIndex || oldIndex < 0 || oldIndex >= contents.size() || newIndex < 0 ||
        newIndex >= contents.size())
        co_return;
    const QList<EdrActivityContent> snapshot = contents;
    QHash<QString, int> before;
    for (const EdrActivityContent& c : std::as_const(contents)) before.insert(c.no, c.displayorder);
    contents.move(oldIndex, newIndex);
    const korv::TimePoint now = korv::nowMicros();
    QList<korv::Json> updates;
    for (int i = 0; i < contents.size(); ++i) {
        EdrActivityContent& c = contents[i];
        c.displayorder = i + 1;
        if (before.value(c.no) == c.displayorder) continue;
        c.modifydate = now;
        korv::Json item = korv::Json::object();
        item["activitycontentcode"] = korv::json::jtext(c.no);
        item["displayorder"] = c.displayorder;
        updates << item;
    }
    if (updates.isEmpty()) co_return;
    HttpEdrHelper http;
    QCoro::Task<bool> request = http.updateBulkEdrActivityContents(updates);
    const auto sameRow = [&activityCode, &studentUserCode](const EdrActivityContent& c) {
        return edrSameStudentRow(c, activityCode, studentUserCode);
    };
    _pool.removeIf(sameRow);
    _pool.append(contents);
    notifyAs("활동기록", QStringLiteral("handleReorderForStudent"));
    const bool ok = co_await std::move(request);
    if (!ok) {
        _pool.removeIf(sameRow);
        _pool.append(snapshot);
        contents = snapshot;
        notifyAs("활동기록", QStringLiteral("handleReorderForStudent rollback"));
        throw EdrProviderError(QStringLiteral("activityContent displayorder DB 업데이트 실패"));
    }
    qaivDebugEDR(QStringLiteral("EdrActivityContent displayorder DB 업데이트 성공"));
    co_await sendEdrSignal(EdrDataScope::EDR_ACTIVITY_CONTENT);
}

// ---------------------------------------------------------------- EdrFinalProvider

EdrFinalProvider& EdrFinalProvider::instance() {
    static EdrFinalProvider* provider = new EdrFinalProvider();
    return *provider;
}

void EdrFinalProvider::setEdrFinalPool(QList<EdrFinal> pool, bool wantToNotify) {
    _pool = std::move(pool);
    edrDropDeleted(_pool);
    if (wantToNotify) callEdrFinalNotifyListeners();
}

void EdrFinalProvider::callEdrFinalNotifyListeners() {
    notifyAs("final데이터", QStringLiteral("callEdrFinalNotifyListeners"));
}

std::optional<EdrFinal> EdrFinalProvider::getMostRecentlyUpdatedFinal(const QString& edrCode) {
    return edrNewestOfDocument(_pool, edrCode, [](const EdrFinal& f) { return f.edrcode; });
}

std::optional<EdrFinal> EdrFinalProvider::getfinalBysectionCodeStudentCode(const QString& sectionCode,
                                                                           const QString& studentUserCode) const {
    for (const EdrFinal& f : _pool) {
        if (f.sectioncode.value_or(QString()) == sectionCode && f.studentusercode == studentUserCode) return f;
    }
    return std::nullopt;
}

QCoro::Task<void> EdrFinalProvider::completeSection(QString edrCode, QString finalContent, QString groupCode,
                                                    QString sectionCode, QString studentUserCode) {
    const std::optional<EdrFinal> existing = getfinalBysectionCodeStudentCode(sectionCode, studentUserCode);
    if (existing) {
        // The text changes only once the server has it: a refused save must
        // not show a text that no one else sees.
        HttpEdrHelper http;
        const bool ok = co_await http.updateEdrFinal(existing->no, finalContent, groupCode);
        if (!ok) edrFail(QStringLiteral("db에 final 업데이트 실패"));
        for (EdrFinal& f : _pool) {
            if (f.no != existing->no) continue;
            f.finalcontent = finalContent;
            f.modifydate = korv::nowMicros();
            if (const auto me = HttpEdrHelper::actingUserCode()) f.writerusercode = *me;
            break;
        }
        // The other clients hear of it as of any other final update.
        const QString key = sectionCode + QLatin1Char('_') + studentUserCode;
        co_await sendEdrSignal(EdrDataScope::EDR_FINAL, key);
    } else {
        const korv::TimePoint now = korv::nowMicros();
        bool added = true;
        try {
            co_await addFinal(edrCode, finalContent, groupCode, now, now, sectionCode, studentUserCode);
        } catch (const EdrProviderError&) {
            added = false;
        }
        if (!added) edrFail(QStringLiteral("db에 final 추가 실패"));
    }
    notifyAs("final데이터", QStringLiteral("completeSection"));
}

QCoro::Task<void> EdrFinalProvider::addFinal(QString edrCode, QString finalContent, QString groupCode,
                                             korv::TimePoint insertDate, korv::TimePoint modifyDate,
                                             QString sectionCode, QString studentUserCode) {
    HttpEdrHelper http;
    const korv::Json answer = co_await http.createEdrFinal(edrCode, finalContent, groupCode, sectionCode,
                                                           studentUserCode);
    const std::optional<QString> code = HttpEdrHelper::insertedCode(answer);
    if (!code) edrFail(QStringLiteral("db에 final 추가 실패"));
    EdrFinal f;
    f.no = *code;
    f.edrcode = edrCode;
    f.groupcode = groupCode;
    f.writerusercode = HttpEdrHelper::actingUserCode().value_or(QString());
    f.studentusercode = studentUserCode;
    f.sectioncode = sectionCode;
    f.finalcontent = finalContent;
    f.insertdate = insertDate;
    f.modifydate = modifyDate;
    f.del_yn = QStringLiteral("N");
    _pool.append(f);
    co_await sendEdrSignal(EdrDataScope::EDR_FINAL);
    notifyAs("final데이터", QStringLiteral("addFinal"));
}

QCoro::Task<void> EdrFinalProvider::updateFianl(QString finalCode, QString finalContent, QString groupCode,
                                                QString sectionCode, QString studentUserCode) {
    if (!edrFindByNo(_pool, finalCode)) edrFail(QStringLiteral("finalCode 에 해당하는 데이터가 없음"));
    HttpEdrHelper http;
    const bool ok = co_await http.updateEdrFinal(finalCode, finalContent, groupCode);
    if (!ok) edrFail(QStringLiteral("db에서 final 업데이트 실패"));
    for (EdrFinal& f : _pool) {
        if (f.no != finalCode) continue;
        f.finalcontent = finalContent;
        f.groupcode = groupCode;
        if (const auto me = HttpEdrHelper::actingUserCode()) f.writerusercode = *me;
        f.modifydate = korv::nowMicros();
        break;
    }
    const QString key = sectionCode + QLatin1Char('_') + studentUserCode;
    co_await sendEdrSignal(EdrDataScope::EDR_FINAL, key);
    notifyAs("final데이터", QStringLiteral("updateFianl"));
}

QCoro::Task<void> EdrFinalProvider::removeFinal(QString finalCode, QString sectionCode, QString studentUserCode) {
    HttpEdrHelper http;
    const bool ok = co_await http.deleteEdrFinal(finalCode);
    if (!ok) edrFail(QStringLiteral("db에서 final 제거 실패"));
    edrRemoveByNo(_pool, finalCode);
    const QString key = sectionCode + QLatin1Char('_') + studentUserCode;
    co_await sendEdrSignal(EdrDataScope::EDR_FINAL, key);
    notifyAs("final데이터", QStringLiteral("removeFinal"));
}
