// The providers of documents, tabs and sections, and what every record
// provider shares.
#include <algorithm>
#include <vector>

#include "common/debug_log.h"
#include "library_communication/korv_communication_service_infomation.h"
#include "library_statusManager/korv_interface_provider.h"
#include "services/edr_service/edr_providers.h"
#include "services/edr_service/edr_provider_internal.h"
#include "services/edr_service/http_edr_helper.h"

using namespace edr_provider_detail;

void EdrRecordNotifier::notifyAs(const char* kind, const QString& operation) {
    qaivDebugEDR(QStringLiteral("[notify] ") + QString::fromUtf8(kind) + QStringLiteral(" notify 호출 (") + operation +
                 QLatin1Char(')'));
    emit changed();
}

EdrSignalSender& edrSignalSender() {
    static EdrSignalSender sender;
    return sender;
}

QCoro::Task<void> sendEdrSignal(EdrDataScope scope, std::optional<QString> code) {
    const EdrSignalSender custom = edrSignalSender();
    if (custom) {
        co_await custom(scope, std::move(code));
        co_return;
    }
    const QString group = KORV_INTERFACE_PROVIDER::instance().loginUserInfo().groupCode;
    co_await KORV_SOCKETSERVICE_PROVIDER::instance().sendUpdateEdrSignalToServer(group, scope, std::move(code),
                                                                                 QString());
}

namespace edr_provider_detail {

[[noreturn]] void edrFail(const QString& message, bool log) {
    if (log) qaivDebugEDR(message);
    throw EdrProviderError(message);
}

}  // namespace edr_provider_detail

// ---------------------------------------------------------------- EdrMainProvider

EdrMainProvider& EdrMainProvider::instance() {
    static EdrMainProvider* provider = new EdrMainProvider();
    return *provider;
}

void EdrMainProvider::setEdrMainPool(QList<EdrMain> pool, bool wantToNotify) {
    _pool = std::move(pool);
    edrDropDeleted(_pool);
    edrSortNewestFirst(_pool);
    if (wantToNotify) callEdrMainNotifyListeners();
    printListInfo();
}

void EdrMainProvider::callEdrMainNotifyListeners() { notifyAs("edrMain", QStringLiteral("callEdrMainNotifyListeners")); }

void EdrMainProvider::printListInfo() const {
    qaivDebugEDR(QStringLiteral("List 내 요소 개수 : ") + QString::number(_pool.size()));
    if (_pool.isEmpty()) qaivDebugEDR(QStringLiteral("리스트가 비어 있습니다."));
}

std::optional<EdrMain> EdrMainProvider::getMostRecentlyUpdatedEdrMain() { return edrNewestOf(_pool); }

std::optional<EdrMain> EdrMainProvider::getCurrentEdrDocument() const {
    if (!_current) return std::nullopt;
    return getEdrMainByEdrCode(*_current);
}

std::optional<EdrMain> EdrMainProvider::getEdrMainByEdrCode(const QString& code) const { return edrFindByNo(_pool, code); }

void EdrMainProvider::setCurrentEdrDocumentCode(std::optional<QString> code) {
    if (code == _current) return;
    _current = std::move(code);
    _allReady = false;
    emit changed();
}

void EdrMainProvider::setIsEdrAllDataReady(bool ready) {
    _allReady = ready;
    emit changed();
}

QCoro::Task<QString> EdrMainProvider::addEdrMain(EdrMain document) {
    HttpEdrHelper http;
    const std::optional<QString> code = co_await http.createEdrMain(document);
    if (!code) edrFail(QStringLiteral("db에 edrMain 추가 실패"));
    document.no = *code;
    if (const auto me = HttpEdrHelper::actingUserCode()) document.usercode = *me;
    _pool.append(document);
    co_await sendEdrSignal(EdrDataScope::EDR_MAIN);
    notifyAs("edrMain", QStringLiteral("addEdrMain"));
    co_return *code;
}

QCoro::Task<void> EdrMainProvider::updateEdrMain(QString code, QString title, korv::TimePoint modifyDate) {
    if (!edrFindByNo(_pool, code)) edrFail(QStringLiteral("edrCode 에 해당하는 데이터가 없음"));
    HttpEdrHelper http;
    const bool ok = co_await http.updateEdrMain(code, title);
    if (!ok) edrFail(QStringLiteral("db에 edrMain 업데이트 실패"));
    co_await sendEdrSignal(EdrDataScope::EDR_MAIN, code);
    for (EdrMain& m : _pool) {
        if (m.no != code) continue;
        m.edrtitle = title;
        m.modifydate = modifyDate;
        break;
    }
    notifyAs("edrMain", QStringLiteral("updateEdrMain"));
}

QCoro::Task<void> EdrMainProvider::removeEdrMain(QString code) {
    HttpEdrHelper http;
    const bool ok = co_await http.deleteEdrMain(code);
    if (!ok) edrFail(QStringLiteral("db에서 edrMain 제거 실패"));
    edrRemoveByNo(_pool, code);
    co_await sendEdrSignal(EdrDataScope::EDR_MAIN, code);
    notifyAs("edrMain", QStringLiteral("removeEdrMain"));
}

void EdrMainProvider::clearWithoutNotify() {
    _pool.clear();
    _current.reset();
    _allReady = false;
}

// ---------------------------------------------------------------- EdrTabProvider

EdrTabProvider& EdrTabProvider::instance() {
    static EdrTabProvider* provider = new EdrTabProvider();
    return *provider;
}

QList<EdrTab> EdrTabProvider::tabList() const {
    QList<EdrTab> out = _pool;
    std::stable_sort(out.begin(), out.end(), [](const EdrTab& a, const EdrTab& b) { return edrCodeLess(a.no, b.no); });
    return out;
}

QStringList EdrTabProvider::getTabCodeList() const { return edrCodesOf(_pool); }

void EdrTabProvider::setEdrTabPool(QList<EdrTab> pool, bool wantToNotify) {
    _pool = std::move(pool);
    edrDropDeleted(_pool);
    edrSortNewestFirst(_pool);
    if (wantToNotify) callEdrTabNotifyListeners();
}

void EdrTabProvider::callEdrTabNotifyListeners() { notifyAs("탭", QStringLiteral("callEdrTabNotifyListeners")); }

std::optional<EdrTab> EdrTabProvider::getMostRecentlyUpdatedTab(const QString& edrCode) {
    return edrNewestOfDocument(_pool, edrCode, [](const EdrTab& t) { return t.edrcode; });
}

bool EdrTabProvider::isValidTabExist(const QString& edrCode) const {
    return std::any_of(_pool.begin(), _pool.end(),
                       [&](const EdrTab& t) { return t.del_yn == QLatin1String("N") && t.edrcode == edrCode; });
}

std::optional<EdrTab> EdrTabProvider::getTabByTabCode(const QString& tabCode) const {
    if (tabCode.isEmpty()) return std::nullopt;
    return edrFindByNo(_pool, tabCode);
}

std::optional<EdrTab> EdrTabProvider::getTabInfo(const QString& tabCode) const { return edrFindByNo(_pool, tabCode); }

QCoro::Task<QString> EdrTabProvider::addTab(EdrTab tab, bool wantToNotify, bool wantToSocket) {
    HttpEdrHelper http;
    const std::optional<QString> code = co_await http.createEdrTab(tab);
    // Without the server's code the tab does not exist there: appending it
    // under a made-up code would show a tab no one else sees.
    if (!code) edrFail(QStringLiteral("db에 tab 추가 실패"));
    tab.no = *code;
    if (const auto me = HttpEdrHelper::actingUserCode()) tab.usercode = *me;
    _pool.append(tab);
    if (wantToSocket) co_await sendEdrSignal(EdrDataScope::EDR_TAB);
    if (wantToNotify) notifyAs("탭", QStringLiteral("addTab"));
    co_return *code;
}

QCoro::Task<void> EdrTabProvider::updateTab(EdrTab tab) {
    if (!edrFindByNo(_pool, tab.no)) edrFail(QStringLiteral("tabCode 에 해당하는 데이터가 없음"));
    HttpEdrHelper http;
    const bool ok = co_await http.updateEdrTab(tab.no, tab.tabtitle, tab.tags, tab.tabdesc, tab.tabcontent, tab.limits);
    if (!ok) edrFail(QStringLiteral("db에서 tab 업데이트 실패"));
    edrReplaceByNo(_pool, tab);
    co_await sendEdrSignal(EdrDataScope::EDR_TAB, tab.no);
    notifyAs("탭", QStringLiteral("updateTab"));
}

QCoro::Task<void> EdrTabProvider::removeTab(QString tabCode, bool wantToNotify, bool wantToSocket) {
    HttpEdrHelper http;
    const bool ok = co_await http.deleteEdrTab(tabCode);
    if (!ok) edrFail(QStringLiteral("db에서 tab 제거 실패"));
    edrRemoveByNo(_pool, tabCode);
    if (wantToSocket) co_await sendEdrSignal(EdrDataScope::EDR_TAB, tabCode);
    if (wantToNotify) notifyAs("탭", QStringLiteral("removeTab"));
}

// ---------------------------------------------------------------- EdrSectionProvider

EdrSectionProvider& EdrSectionProvider::instance() {
    static EdrSectionProvider* provider = new EdrSectionProvider();
    return *provider;
}

QStringList EdrSectionProvider::getSectionCodeList() const { return edrCodesOf(_pool); }

void EdrSectionProvider::setEdrSectionPool(QList<EdrSection> pool, bool wantToNotify) {
    _pool = std::move(pool);
    edrDropDeleted(_pool);
    if (wantToNotify) callEdrSectionNotifyListeners();
}

void EdrSectionProvider::callEdrSectionNotifyListeners() {
    notifyAs("섹션", QStringLiteral("callEdrSectionNotifyListeners"));
}

std::optional<EdrSection> EdrSectionProvider::getMostRecentlyUpdatedSection() { return edrNewestOf(_pool); }

QList<EdrSection> EdrSectionProvider::getSectionListByTabCode(const QString& tabCode) const {
    QList<EdrSection> out;
    for (const EdrSection& s : _pool) {
        if (s.tabcode == tabCode) out << s;
    }
    edrSortByDisplayOrder(out);
    return out;
}

std::optional<EdrSection> EdrSectionProvider::getSectionInfo(const QString& sectionCode) const {
    return edrFindByNo(_pool, sectionCode);
}

bool EdrSectionProvider::isValidSectionExist(const QString& tabCode) const {
    return std::any_of(_pool.begin(), _pool.end(),
                       [&](const EdrSection& s) { return s.del_yn == QLatin1String("N") && s.tabcode == tabCode; });
}

QCoro::Task<QString> EdrSectionProvider::addSection(QString tabCode, QString sectionTitle, int limits,
                                                    korv::TimePoint insertDate, korv::TimePoint modifyDate,
                                                    bool wantToNotify, bool wantToSocket) {
    HttpEdrHelper http;
    const korv::Json answer = co_await http.createEdrSection(limits, sectionTitle, tabCode);
    const std::optional<QString> code = HttpEdrHelper::insertedCode(answer);
    if (!code) edrFail(QStringLiteral("db에 section 추가 실패"));
    if (wantToSocket) co_await sendEdrSignal(EdrDataScope::EDR_SECTION);
    EdrSection s;
    s.no = *code;
    s.tabcode = tabCode;
    s.sectiontitle = sectionTitle;
    s.limits = limits;
    s.displayorder = edrDisplayOrderOf(answer);
    s.insertdate = insertDate;
    s.modifydate = modifyDate;
    s.del_yn = QStringLiteral("N");
    _pool.append(s);
    edrSortByDisplayOrder(_pool);
    if (wantToNotify) notifyAs("섹션", QStringLiteral("addSection"));
    co_return *code;
}

QCoro::Task<void> EdrSectionProvider::updateSection(EdrSection section) {
    if (!edrFindByNo(_pool, section.no)) edrFail(QStringLiteral("sectionCode 에 해당하는 데이터가 없음"));
    HttpEdrHelper http;
    const std::optional<QString> title = section.sectiontitle;
    const std::optional<int> limits = section.limits;
    const bool ok = co_await http.updateEdrsection(section.displayorder, section.no, title, limits);
    if (!ok) edrFail(QStringLiteral("db에 section 업데이트 실패"));
    edrReplaceByNo(_pool, section);
    co_await sendEdrSignal(EdrDataScope::EDR_SECTION, section.no);
    notifyAs("섹션", QStringLiteral("updateSection"));
}

QCoro::Task<void> EdrSectionProvider::removeSection(QString sectionCode, bool wantToNotify, bool wantToSocket) {
    HttpEdrHelper http;
    const bool ok = co_await http.deleteEdrSection(sectionCode);
    if (!ok) edrFail(QStringLiteral("db에서 section 제거 실패"));
    edrRemoveByNo(_pool, sectionCode);
    if (wantToSocket) co_await sendEdrSignal(EdrDataScope::EDR_SECTION, sectionCode);
    if (wantToNotify) notifyAs("섹션", QStringLiteral("removeSection"));
}

QCoro::Task<void> EdrSectionProvider::handleReorderForSection(QList<EdrSection>& sections, QString tabCode,
                                                              int oldIndex, int newIndex) {
    if (oldIndex < newIndex) newIndex -= 1;
    if (oldIndex == newIndex || oldIndex < 0 || oldIndex >= sections.size() || newIndex < 0 ||
        newIndex >= sections.size())
        co_return;
    const QList<EdrSection> snapshot = sections;
    sections.move(oldIndex, newIndex);
    for (int i = 0; i < sections.size(); ++i) sections[i].displayorder = i + 1;

    HttpEdrHelper http;
    std::vector<QCoro::Task<bool>> requests;
    for (int i = 0; i < sections.size(); ++i) requests.push_back(http.updateEdrsection(i + 1, sections[i].no));
    const auto sameTab = [&tabCode](const EdrSection& s) { return s.tabcode == tabCode; };
    if (!requests.empty()) {
        _pool.removeIf(sameTab);
        _pool.append(sections);
        notifyAs("섹션", QStringLiteral("handleReorderForSection"));
    }
    bool allOk = true;
    for (auto& request : requests) {
        const bool ok = co_await std::move(request);
        allOk = allOk && ok;
    }
    if (!allOk) {
        _pool.removeIf(sameTab);
        _pool.append(snapshot);
        sections = snapshot;
        qaivDebugEDR(QStringLiteral("section displayorder DB 업데이트 실패"));
        notifyAs("섹션", QStringLiteral("handleReorderForSection rollback"));
        throw EdrProviderError(QStringLiteral("section displayorder DB 업데이트 실패"));
    }
    qaivDebugEDR(QStringLiteral("section displayorder DB 업데이트 성공"));
    co_await sendEdrSignal(EdrDataScope::EDR_SECTION);
}

std::optional<EdrTab> edrSectionParent(const EdrSection& section) {
    return EdrTabProvider::instance().getTabByTabCode(section.tabcode);
}
