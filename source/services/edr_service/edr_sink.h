#pragma once
// What the real-time link needs of the student-record data layer until it is
// built: the open document and tab, and the incremental pool updates. The
// default has no document open.
#include <optional>

#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include "common/sink_slot.h"

// The kinds of student-record data a change signal names.
enum class EdrDataScope { EDR_MAIN, EDR_TAB, EDR_SECTION, EDR_ACTIVITY, EDR_ACTIVITY_CONTENT, EDR_USER, EDR_PERMISSION, EDR_FINAL };
// The value's name without the type name ("EDR_TAB").
QString edrDataScopeName(EdrDataScope scope);

class EdrSink : public SinkSlot<EdrSink> {
public:
    virtual ~EdrSink() = default;

    // The code of the record document open now, none when none is.
    virtual std::optional<QString> currentDocumentCode() { return std::nullopt; }
    // The record editor's selected tab ("-1" when none).
    virtual QString selectedTabCode() { return QStringLiteral("-1"); }
    virtual QStringList tabCodeList() { return {}; }
    virtual QStringList sectionCodeList() { return {}; }
    virtual QStringList activityCodeList() { return {}; }

    // Incremental downloads of one pool each.
    virtual QCoro::Task<void> updateEdrMainPool();
    virtual QCoro::Task<void> updateEdrTabPool(QString documentCode, QString description);
    virtual QCoro::Task<void> updateEdrSectionPool(QStringList tabCodes, QString description);
    virtual QCoro::Task<void> updateEdrActivityPool(QStringList sectionCodes, QString description);
    virtual QCoro::Task<void> updateEdrActivityContentPool(QStringList activityCodes, QString description);
    virtual QCoro::Task<void> updateEdrPermissionPool(QString userCode, QString description);
    virtual QCoro::Task<void> updateEdrUserPool(QString documentCode, QString description);
    virtual QCoro::Task<void> updateEdrFinalPool(QString documentCode, QString description);
};
