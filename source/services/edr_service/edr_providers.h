#pragma once
// The in-memory pools of the open student-record document, one provider per
// record kind, and the editor's small state holders. A provider is the only
// way screens change records: it asks the server first, changes its pool only
// after the server agreed, tells the other clients through the record update
// signal, then emits changed(). Providers never write the local tables (the
// pool sync does). A refused request throws EdrProviderError and leaves the
// pool as it was.
#include <functional>
#include <optional>
#include <stdexcept>

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include "common/korv_clock.h"
#include "models/edr/edr_records.h"
#include "models/edr/selectable_user.h"
#include "models/user.h"

class EdrProviderError : public std::runtime_error {
public:
    explicit EdrProviderError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
};


// What every record provider shares: the change signal and its debug line.
class EdrRecordNotifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    void changed();

protected:
    // "[notify] <kind> notify 호출 (<operation>)", then changed().
    void notifyAs(const char* kind, const QString& operation);
};

// Sends the record update signal for the signed-in user's group (nothing
// while no document is open). Tests replace it to watch or fail the step.
using EdrSignalSender = std::function<QCoro::Task<void>(EdrDataScope scope, std::optional<QString> code)>;
EdrSignalSender& edrSignalSender();
QCoro::Task<void> sendEdrSignal(EdrDataScope scope, std::optional<QString> code = std::nullopt);

// ---------------------------------------------------------------- documents

class EdrMainProvider : public EdrRecordNotifier {
    Q_OBJECT
public:
    static EdrMainProvider& instance();

    const QList<EdrMain>& edrMainPool() const { return _pool; }
    std::optional<QString> currentEdrDocumentCode() const { return _current; }
    bool isEdrAllDataReady() const { return _allReady; }

    void setEdrMainPool(QList<EdrMain> pool, bool wantToNotify = true);
    void callEdrMainNotifyListeners();
    void printListInfo() const;
    std::optional<EdrMain> getMostRecentlyUpdatedEdrMain();
    std::optional<EdrMain> getCurrentEdrDocument() const;
    std::optional<EdrMain> getEdrMainByEdrCode(const QString& code) const;
    void setCurrentEdrDocumentCode(std::optional<QString> code);
    void setIsEdrAllDataReady(bool ready);

    QCoro::Task<QString> addEdrMain(EdrMain document);
    QCoro::Task<void> updateEdrMain(QString code, QString title, korv::TimePoint modifyDate);
    QCoro::Task<void> removeEdrMain(QString code);
    // Logout: the pool and the open document go, without notifying.
    void clearWithoutNotify();

private:
    QList<EdrMain> _pool;
    std::optional<QString> _current;
    bool _allReady = false;
};

class EdrTabProvider : public EdrRecordNotifier {
    Q_OBJECT
public:
    static EdrTabProvider& instance();

    const QList<EdrTab>& edrTabPool() const { return _pool; }
    // A copy sorted by code (numerically when both codes are digits).
    QList<EdrTab> tabList() const;
    QStringList getTabCodeList() const;
    void setEdrTabPool(QList<EdrTab> pool, bool wantToNotify = true);
    void callEdrTabNotifyListeners();
    std::optional<EdrTab> getMostRecentlyUpdatedTab(const QString& edrCode);
    bool isValidTabExist(const QString& edrCode) const;
    std::optional<EdrTab> getTabByTabCode(const QString& tabCode) const;
    std::optional<EdrTab> getTabInfo(const QString& tabCode) const;

    // The server's code; a create without one throws (nothing appended).
    QCoro::Task<QString> addTab(EdrTab tab, bool wantToNotify = true, bool wantToSocket = true);
    QCoro::Task<void> updateTab(EdrTab tab);
    QCoro::Task<void> removeTab(QString tabCode, bool wantToNotify = true, bool wantToSocket = true);
    void clearEdrTabListWithoutNotify() { _pool.clear(); }

private:
    QList<EdrTab> _pool;
};

class EdrSectionProvider : public EdrRecordNotifier {
    Q_OBJECT
public:
    static EdrSectionProvider& instance();

    const QList<EdrSection>& edrSectionPool() const { return _pool; }
    QStringList getSectionCodeList() const;
    void setEdrSectionPool(QList<EdrSection> pool, bool wantToNotify = true);
    void callEdrSectionNotifyListeners();
    std::optional<EdrSection> getMostRecentlyUpdatedSection();
    QList<EdrSection> getSectionListByTabCode(const QString& tabCode) const;
    std::optional<EdrSection> getSectionInfo(const QString& sectionCode) const;
    bool isValidSectionExist(const QString& tabCode) const;

    QCoro::Task<QString> addSection(QString tabCode, QString sectionTitle, int limits, korv::TimePoint insertDate,
                                    korv::TimePoint modifyDate, bool wantToNotify = true, bool wantToSocket = true);
    QCoro::Task<void> updateSection(EdrSection section);
    QCoro::Task<void> removeSection(QString sectionCode, bool wantToNotify = true, bool wantToSocket = true);
    // sections: the tab's sections in display order; renumbered in place.
    QCoro::Task<void> handleReorderForSection(QList<EdrSection>& sections, QString tabCode, int oldIndex,
                                              int newIndex);
    void clearEdrSectionListWithoutNotify() { _pool.clear(); }

private:
    QList<EdrSection> _pool;
};

// The tab a section belongs to, from the tab pool.
std::optional<EdrTab> edrSectionParent(const EdrSection& section);

// ---------------------------------------------------------------- activities, texts, finals

class EdrActivityProvider : public EdrRecordNotifier {
    Q_OBJECT
public:
    static EdrActivityProvider& instance();

    const QList<EdrActivity>& edrActivityPool() const { return _pool; }
    void setEdrActivityPool(QList<EdrActivity> pool, bool wantToNotify = true);
    void callEdrActivityNotifyListeners();
    std::optional<EdrActivity> getMostRecentlyUpdatedActivity();
    QStringList getActivityCodeList() const;
    QList<EdrActivity> getActivityListBySectionCode(const QString& sectionCode) const;

    void addTempActivity(QString tempCode, korv::TimePoint insertDate, korv::TimePoint modifyDate,
                         QString sectionCode);
    void removeTempAcitivy(const QString& tempCode);
    QCoro::Task<void> addActivity(QString activityDesc, QString activityTitle, QStringList boxCodes,
                                  korv::TimePoint insertDate, korv::TimePoint modifyDate, QString sectionCode);
    QCoro::Task<void> updateActivity(QString activityCode, std::optional<QString> activityDesc,
                                     std::optional<QString> activityTitle, korv::TimePoint modifyDate);
    QCoro::Task<void> removeActivity(QString activityCode);
    QCoro::Task<void> handleReorderForActivity(QList<EdrActivity>& activities, QString sectionCode, int oldIndex,
                                               int newIndex);
    void clearEdrActivityListWithoutNotify() { _pool.clear(); }

private:
    QList<EdrActivity> _pool;
};

class EdrActivityContentProvider : public EdrRecordNotifier {
    Q_OBJECT
public:
    static EdrActivityContentProvider& instance();

    const QList<EdrActivityContent>& edrActivityContentPool() const { return _pool; }
    void setEdrActivityContentPool(QList<EdrActivityContent> pool, bool wantToNotify = true);
    void callEdrActivityContentNotifyListeners();
    std::optional<EdrActivityContent> getMostRecentlyUpdatedActivityContent();
    QStringList getActivityContentCodeList() const;
    // Sorted by code (numerically when both codes are digits).
    QList<EdrActivityContent> getActivityContentByActivityCode(const QString& activityCode) const;
    QStringList getStudentCodeListByActivityCode(const QString& activityCode) const;

    QCoro::Task<void> addActivityContent(EdrActivityContent content);
    QCoro::Task<void> addActivityContentFront(EdrActivityContent& content);
    QCoro::Task<void> addActivityContentBulk(QList<EdrActivityContent> contents);
    QCoro::Task<void> addActivityContentFrontBulk(QList<EdrActivityContent>& contents);
    QCoro::Task<void> addActivityContentBatch(QList<EdrActivityContent> contents);
    QCoro::Task<void> updateActivityContent(QString contentCode, QString content, bool notiflag = true);
    QCoro::Task<void> removeActivityContent(QString contentCode);
    QCoro::Task<void> handleReorderForStudent(QList<EdrActivityContent>& contents, QString activityCode,
                                              QString studentUserCode, int oldIndex, int newIndex);
    void clearEdrActivityContentListWithoutNotify() { _pool.clear(); }

private:
    QList<EdrActivityContent> _pool;
};

class EdrFinalProvider : public EdrRecordNotifier {
    Q_OBJECT
public:
    static EdrFinalProvider& instance();

    const QList<EdrFinal>& edrFinalPool() const { return _pool; }
    void setEdrFinalPool(QList<EdrFinal> pool, bool wantToNotify = true);
    void callEdrFinalNotifyListeners();
    std::optional<EdrFinal> getMostRecentlyUpdatedFinal(const QString& edrCode);
    std::optional<EdrFinal> getfinalBysectionCodeStudentCode(const QString& sectionCode,
                                                             const QString& studentUserCode) const;
    std::optional<EdrFinal> getFinalBySectionAndStudent(const QString& sectionCode,
                                                        const QString& studentUserCode) const {
        return getfinalBysectionCodeStudentCode(sectionCode, studentUserCode);
    }

    // Saves a student's final text of a section whether or not one exists;
    // the text changes only once the server agreed.
    QCoro::Task<void> completeSection(QString edrCode, QString finalContent, QString groupCode, QString sectionCode,
                                      QString studentUserCode);
    QCoro::Task<void> addFinal(QString edrCode, QString finalContent, QString groupCode, korv::TimePoint insertDate,
                               korv::TimePoint modifyDate, QString sectionCode, QString studentUserCode);
    QCoro::Task<void> updateFianl(QString finalCode, QString finalContent, QString groupCode, QString sectionCode,
                                  QString studentUserCode);
    QCoro::Task<void> removeFinal(QString finalCode, QString sectionCode, QString studentUserCode);
    void clearEdrFinalListWithoutNotify() { _pool.clear(); }

private:
    QList<EdrFinal> _pool;
};

// ---------------------------------------------------------------- people and rights

class EdrUserProvider : public EdrRecordNotifier {
    Q_OBJECT
public:
    static EdrUserProvider& instance();

    const QList<EdrUser>& edrUserPool() const { return _pool; }
    // A copy sorted by class number (missing or unreadable last).
    QList<EdrUser> userList() const;
    const QList<SelectableUser>& selectableUsers() const { return _selectable; }
    void setEdrUserPool(QList<EdrUser> pool, bool wantToNotify = true);
    void callEdrUserNotifyListeners();
    std::optional<EdrUser> getMostRecentlyUpdatedUser(const QString& edrCode);
    void setSelectableUsers(QList<SelectableUser> users);
    static QString genCheckStateKey(const EdrUser& user) { return user.groupcode + QLatin1Char('_') + user.usercode; }
    bool getCheckState(const QString& key) const { return _checkStates.value(key, false); }
    void updateCheckState(const QString& key, bool value);
    void updateCheckStateBatch(const QHash<QString, bool>& states, bool wantToNotify = true);
    std::optional<EdrUser> getUserByUserCode(const QString& userCode) const;

    QCoro::Task<void> addUser(QString edrCode, User user);
    QCoro::Task<void> removeEdrUser(std::optional<QString> edrCode, QString groupCode, QString userCode);
    void clearEdrUserListWithoutNotify();

private:
    QList<EdrUser> _pool;
    QHash<QString, bool> _checkStates;
    QList<SelectableUser> _selectable;
};

class EdrPermissionProvider : public EdrRecordNotifier {
    Q_OBJECT
public:
    static EdrPermissionProvider& instance();

    QList<EdrPermission>& permissionList() { return _pool; }
    const QList<EdrPermission>& permissionList() const { return _pool; }
    void setEdrPermissionPool(QList<EdrPermission> pool, bool wantToNotify = true);
    void callEdrPermissionNotifyListeners();
    std::optional<EdrPermission> getMostRecentlyUpdatedPermission();
    QList<EdrPermission> getFilteredEdrPermission(const std::optional<QString>& edrCode) const;
    void printListInfo() const;

    // The server's code; a create without one throws (nothing appended).
    QCoro::Task<QString> addPermission(QString edrCode, korv::TimePoint insertDate, korv::TimePoint modifyDate,
                                       PermissionType type, PermissionScope scope, QString userCode,
                                       std::optional<QString> tabCode = std::nullopt,
                                       std::optional<QString> sectionCode = std::nullopt);
    QCoro::Task<void> removePermission(QString permissionCode, bool wantToNotify);
    void clearWithoutNotify() { _pool.clear(); }

private:
    QList<EdrPermission> _pool;
};

class SelectedTabCodeProvider : public QObject {
    Q_OBJECT
public:
    static SelectedTabCodeProvider& instance();
    QString selectedTabCode() const { return _code; }
    void setSelectedTabCode(const QString& code);
    void clearSelectedTabCode() { _code = QStringLiteral("-1"); }
signals:
    void changed();

private:
    QString _code = QStringLiteral("-1");
};

class IsPortfolioEditEnvProvider : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    bool isPfEditMode() const { return _on; }
    std::optional<QString> pfActivityCode() const { return _activity; }
    void enterPfEditMode(std::optional<QString> activityCode);
    void exitPfEditMode();
signals:
    void changed();

private:
    bool _on = false;
    std::optional<QString> _activity;
};

// When the open document's data finished loading (screens mark texts changed
// since then). Each window is its own process: one per process.
struct EnterEdrTimeProvider {
    std::optional<korv::TimePoint> enterTime;
    static EnterEdrTimeProvider& instance() {
        static EnterEdrTimeProvider provider;
        return provider;
    }
};

// Every pool, the open document, the tab selection and the check states
// emptied without notifying (logout; the record editor's close keeps the
// document and permission pools).
void clearAllEdrProvidersWithoutNotify();
// The record editor's close: the open document's pools go, renewals stop.
void closeEdrDocumentPools();
