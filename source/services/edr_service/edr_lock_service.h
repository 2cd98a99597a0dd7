#pragma once
// Server-side edit locks on record data, and their renewal every 60 seconds
// while an edit dialog is open. The lock holder is always the signed-in user.
#include <map>
#include <optional>
#include <stdexcept>

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include "common/korv_clock.h"
#include "common/korv_json.h"
#include "models/edr/edr_records.h"

// A lock or unlock that could not be done ("lockMain 실패", ...).
class EdrLockError : public std::runtime_error {
public:
    explicit EdrLockError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

struct LockResult {
    bool success = false;
    std::optional<QString> currentlockowner;
    std::optional<QString> message;
    // Throws when a member has another JSON kind than its own.
    static LockResult fromJson(const korv::Json& json);
};

struct UnlockResult {
    bool success = false;
    std::optional<QString> message;
    static UnlockResult fromJson(const korv::Json& json);
};

class EdrLockService {
public:
    QCoro::Task<LockResult> lockMain(QString edrCode);
    QCoro::Task<LockResult> lockTab(QString tabCode);
    QCoro::Task<LockResult> lockSection(QString sectionCode);
    QCoro::Task<LockResult> lockActivity(QString activityCode);
    QCoro::Task<LockResult> lockFinal(QString sectionCode, QString studentUserCode);
    QCoro::Task<LockResult> lockPermission(QString edrDataNo);
    QCoro::Task<LockResult> lockUser(QString edrDataNo);
    QCoro::Task<UnlockResult> unlockMain(QString edrCode);
    QCoro::Task<UnlockResult> unlockTab(QString tabCode);
    QCoro::Task<UnlockResult> unlockSection(QString sectionCode);
    QCoro::Task<UnlockResult> unlockActivity(QString activityCode);
    QCoro::Task<UnlockResult> unlockFinal(QString sectionCode, QString studentUserCode);

    // The lock of one scope taken again (the renewal tick); none for a scope
    // that is not locked.
    QCoro::Task<std::optional<LockResult>> relock(EdrDataScope scope, QString edrDataNo, QString sectionNo,
                                                  QString studentCode);
};

// One periodic timer per lock key ("EDR_TAB:12", "EDR_FINAL:31_1002") on the
// injectable clock; a second start of a key replaces the first.
class EdrLockRenewalManager : public QObject {
    Q_OBJECT
public:
    static constexpr korv::Micros kRenewalInterval{60'000'000};
    static EdrLockRenewalManager& instance();

    // Throws std::invalid_argument when the data number (or, for a final,
    // the section and student codes) is missing; nothing starts then.
    void startLockRenewal(std::optional<QString> edrDataNo, EdrDataScope scope,
                          std::optional<QString> sectionNo = std::nullopt,
                          std::optional<QString> studentCode = std::nullopt);
    void stopLockRenewal(std::optional<QString> edrDataNo, EdrDataScope scope,
                         std::optional<QString> sectionNo = std::nullopt,
                         std::optional<QString> studentCode = std::nullopt);
    void stopAllRenewals();

    bool isRenewing(const QString& key) const { return _timers.count(key) > 0; }
    int renewalCount() const { return static_cast<int>(_timers.size()); }

private:
    struct Renewal {
        korv::TimerId timer = 0;
        EdrDataScope scope = EdrDataScope::EDR_MAIN;
        QString dataNo;
        QString sectionNo;
        QString studentCode;
        quint64 generation = 0;
    };
    static QString checkedKey(const std::optional<QString>& edrDataNo, EdrDataScope scope,
                              const std::optional<QString>& sectionNo, const std::optional<QString>& studentCode);
    void arm(const QString& key);
    QCoro::Task<void> tick(Renewal renewal, QString key);

    std::map<QString, Renewal> _timers;
    quint64 _generation = 0;
};
