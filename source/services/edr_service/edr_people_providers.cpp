// The providers of enrolled users and rights, and the editor's state holders.
#include <algorithm>
#include <limits>

#include "common/debug_log.h"
#include "models/json_read.h"
#include "services/edr_service/edr_lock_service.h"
#include "services/edr_service/edr_provider_internal.h"
#include "services/edr_service/edr_providers.h"
#include "services/edr_service/http_edr_helper.h"

using namespace edr_provider_detail;

namespace {
qint64 edrNumberOr(const QString& text, qint64 fallback) {
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    return ok ? n : fallback;
}
}  // namespace

// ---------------------------------------------------------------- EdrUserProvider

EdrUserProvider& EdrUserProvider::instance() {
    static EdrUserProvider* provider = new EdrUserProvider();
    return *provider;
}

QList<EdrUser> EdrUserProvider::userList() const {
    QList<EdrUser> out = _pool;
    std::stable_sort(out.begin(), out.end(), [](const EdrUser& a, const EdrUser& b) {
        return edrNumberOr(a.usernumber, 99999) < edrNumberOr(b.usernumber, 99999);
    });
    return out;
}

void EdrUserProvider::setEdrUserPool(QList<EdrUser> pool, bool wantToNotify) {
    _pool = std::move(pool);
    edrDropDeleted(_pool);
    if (wantToNotify) callEdrUserNotifyListeners();
}

void EdrUserProvider::callEdrUserNotifyListeners() { notifyAs("edrUser", QStringLiteral("callEdrUserNotifyListeners")); }

std::optional<EdrUser> EdrUserProvider::getMostRecentlyUpdatedUser(const QString& edrCode) {
    return edrNewestOfDocument(_pool, edrCode, [](const EdrUser& u) { return u.edrcode; });
}

void EdrUserProvider::setSelectableUsers(QList<SelectableUser> users) {
    _selectable = std::move(users);
    notifyAs("edrUser", QStringLiteral("setSelectableUsers"));
}

void EdrUserProvider::updateCheckState(const QString& key, bool value) {
    _checkStates.insert(key, value);
    notifyAs("edrUser", QStringLiteral("updateCheckState"));
}

void EdrUserProvider::updateCheckStateBatch(const QHash<QString, bool>& states, bool wantToNotify) {
    for (auto it = states.begin(); it != states.end(); ++it) _checkStates.insert(it.key(), it.value());
    if (wantToNotify) notifyAs("edrUser", QStringLiteral("updateCheckStateBatch"));
}

std::optional<EdrUser> EdrUserProvider::getUserByUserCode(const QString& userCode) const {
    if (userCode.isEmpty()) return std::nullopt;
    for (const EdrUser& u : _pool) {
        if (u.usercode == userCode) return u;
    }
    return std::nullopt;
}

QCoro::Task<void> EdrUserProvider::addUser(QString edrCode, User user) {
    if (getUserByUserCode(user.userCode)) co_return;
    EdrUser enrolled = user.toEdrUser();
    HttpEdrHelper http;
    const korv::Json answer = co_await http.createEdrUser(edrCode, user);
    const std::optional<QString> code = HttpEdrHelper::insertedCode(answer);
    if (!code) edrFail(QStringLiteral("db에 edrUser 추가 실패"));
    // The server's code and the document: a later sync replaces this record
    // instead of appending a twin beside it.
    enrolled.no = *code;
    enrolled.edrcode = edrCode;
    co_await sendEdrSignal(EdrDataScope::EDR_USER);
    _pool.append(enrolled);
    _checkStates.insert(genCheckStateKey(enrolled), true);
    std::stable_sort(_pool.begin(), _pool.end(), [](const EdrUser& a, const EdrUser& b) {
        return edrNumberOr(a.usercode, std::numeric_limits<qint64>::max()) <
               edrNumberOr(b.usercode, std::numeric_limits<qint64>::max());
    });
}

QCoro::Task<void> EdrUserProvider::removeEdrUser(std::optional<QString> edrCode, QString groupCode,
                                                 QString userCode) {
    if (!edrCode) co_return;
    HttpEdrHelper http;
    const bool ok = co_await http.deleteEdrUser(*edrCode, groupCode, userCode);
    if (!ok) edrFail(QStringLiteral("db에 removeUser 삭제 실패"));
    if (const auto enrolled = getUserByUserCode(userCode)) _checkStates.remove(genCheckStateKey(*enrolled));
    _pool.removeIf([&userCode](const EdrUser& u) { return u.usercode == userCode; });
    _selectable.removeIf([&userCode](const SelectableUser& s) { return s.userinfo && s.userinfo->userCode == userCode; });
    co_await sendEdrSignal(EdrDataScope::EDR_USER, *edrCode);
    notifyAs("edrUser", QStringLiteral("removeEdrUser"));
}

void EdrUserProvider::clearEdrUserListWithoutNotify() {
    _pool.clear();
    _checkStates.clear();
    _selectable.clear();
}

// ---------------------------------------------------------------- EdrPermissionProvider

EdrPermissionProvider& EdrPermissionProvider::instance() {
    static EdrPermissionProvider* provider = new EdrPermissionProvider();
    return *provider;
}

void EdrPermissionProvider::setEdrPermissionPool(QList<EdrPermission> pool, bool wantToNotify) {
    _pool = std::move(pool);
    edrDropDeleted(_pool);
    if (wantToNotify) callEdrPermissionNotifyListeners();
}

void EdrPermissionProvider::callEdrPermissionNotifyListeners() {
    notifyAs("edrPermission", QStringLiteral("callEdrPermissionNotifyListeners"));
}

std::optional<EdrPermission> EdrPermissionProvider::getMostRecentlyUpdatedPermission() { return edrNewestOf(_pool); }

QList<EdrPermission> EdrPermissionProvider::getFilteredEdrPermission(const std::optional<QString>& edrCode) const {
    QList<EdrPermission> out;
    if (!edrCode) return out;
    for (const EdrPermission& p : _pool) {
        if (p.edrcode == *edrCode) out << p;
    }
    return out;
}

void EdrPermissionProvider::printListInfo() const {
    qaivDebugEDR(QStringLiteral("permission List 내 요소 개수 : ") + QString::number(_pool.size()));
    if (_pool.isEmpty()) qaivDebugEDR(QStringLiteral("리스트가 비어 있습니다."));
}

QCoro::Task<QString> EdrPermissionProvider::addPermission(QString edrCode, korv::TimePoint insertDate,
                                                          korv::TimePoint modifyDate, PermissionType type,
                                                          PermissionScope scope, QString userCode,
                                                          std::optional<QString> tabCode,
                                                          std::optional<QString> sectionCode) {
    const bool hasTab = tabCode && !tabCode->isEmpty();
    const bool hasSection = sectionCode && !sectionCode->isEmpty();
    if (scope != PermissionScope::ALL && !hasTab && !hasSection)
        edrFail(QStringLiteral("권한 범위가 ALL(문서전체)가 아니면 tabCode 또는 sectionCode 중 하나는 반드시 있어야 함"),
                false);
    if (scope == PermissionScope::TAB && !hasTab)
        edrFail(QStringLiteral("권한 범위가 tab이면 tabCode를 반드시 넘겨줘야함"), false);
    if (scope == PermissionScope::SECTION && !hasSection)
        edrFail(QStringLiteral("권한 범위가 section이면 SectionCode를 반드시 넘겨줘야함"), false);
    EdrPermission p;
    p.no = QStringLiteral("0");
    p.edrcode = edrCode;
    p.usercode = userCode;
    p.permission = type;
    p.permissionscope = scope;
    p.tabcode = tabCode.value_or(QString());
    p.sectioncode = sectionCode.value_or(QString());
    p.insertdate = insertDate;
    p.modifydate = modifyDate;
    p.del_yn = QStringLiteral("N");
    HttpEdrHelper http;
    const std::optional<QString> code = co_await http.createEdrPermission(p);
    // No code, no right on the server: a "0" entry would grant what nobody granted.
    if (!code) edrFail(QStringLiteral("db에 permission 추가 실패"));
    p.no = *code;
    bool merged = false;
    for (EdrPermission& existing : _pool) {
        if (existing.no != *code) continue;
        existing.setData(p);
        merged = true;
        break;
    }
    if (!merged) _pool.append(p);
    co_await sendEdrSignal(EdrDataScope::EDR_PERMISSION);
    co_return *code;
}

QCoro::Task<void> EdrPermissionProvider::removePermission(QString permissionCode, bool wantToNotify) {
    HttpEdrHelper http;
    const bool ok = co_await http.deleteEdrPermission(permissionCode);
    if (!ok) edrFail(QStringLiteral("db에서 permission 삭제 실패"));
    edrRemoveByNo(_pool, permissionCode);
    co_await sendEdrSignal(EdrDataScope::EDR_PERMISSION, permissionCode);
    qaivDebugEDR(QStringLiteral("removePermission ") + permissionCode);
    if (wantToNotify) notifyAs("edrPermission", QStringLiteral("removePermission"));
}

// ---------------------------------------------------------------- editor state

SelectedTabCodeProvider& SelectedTabCodeProvider::instance() {
    static SelectedTabCodeProvider* provider = new SelectedTabCodeProvider();
    return *provider;
}

void SelectedTabCodeProvider::setSelectedTabCode(const QString& code) {
    if (code == _code) return;
    _code = code;
    emit changed();
    qaivDebugEDR(QStringLiteral("탭 변경 : ") + code);
}

void IsPortfolioEditEnvProvider::enterPfEditMode(std::optional<QString> activityCode) {
    _on = true;
    _activity = std::move(activityCode);
    emit changed();
}

void IsPortfolioEditEnvProvider::exitPfEditMode() {
    _on = false;
    _activity.reset();
    emit changed();
}

void closeEdrDocumentPools() {
    EdrTabProvider::instance().clearEdrTabListWithoutNotify();
    EdrSectionProvider::instance().clearEdrSectionListWithoutNotify();
    EdrActivityProvider::instance().clearEdrActivityListWithoutNotify();
    EdrActivityContentProvider::instance().clearEdrActivityContentListWithoutNotify();
    EdrUserProvider::instance().clearEdrUserListWithoutNotify();
    EdrFinalProvider::instance().clearEdrFinalListWithoutNotify();
    SelectedTabCodeProvider::instance().clearSelectedTabCode();
    EnterEdrTimeProvider::instance().enterTime.reset();
    EdrLockRenewalManager::instance().stopAllRenewals();
    EdrMainProvider::instance().setCurrentEdrDocumentCode(std::nullopt);
}

void clearAllEdrProvidersWithoutNotify() {
    EdrLockRenewalManager::instance().stopAllRenewals();
    EdrTabProvider::instance().clearEdrTabListWithoutNotify();
    EdrSectionProvider::instance().clearEdrSectionListWithoutNotify();
    EdrActivityProvider::instance().clearEdrActivityListWithoutNotify();
    EdrActivityContentProvider::instance().clearEdrActivityContentListWithoutNotify();
    EdrUserProvider::instance().clearEdrUserListWithoutNotify();
    EdrFinalProvider::instance().clearEdrFinalListWithoutNotify();
    EdrPermissionProvider::instance().clearWithoutNotify();
    EdrMainProvider::instance().clearWithoutNotify();
    SelectedTabCodeProvider::instance().clearSelectedTabCode();
    EnterEdrTimeProvider::instance().enterTime.reset();
}
