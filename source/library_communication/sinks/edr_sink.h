#pragma once
// What the real-time link needs of the student-record data layer: the open
// document and tab, and the incremental pool updates. The neutral answer: no
// document open.
// The program installs the real object (see utils/app_entry.cpp); until then
// every method answers neutrally and logs "not wired" once (common/sink_slot.h).
#include <optional>

#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include "common/sink_slot.h"
#include "models/edr/edr_records.h"

class EdrSink : public SinkSlot<EdrSink> {
public:
    static constexpr const char* kSinkName = "EdrSink";
    virtual ~EdrSink() = default;

    // The code of the record document open now, none when none is.
    virtual std::optional<QString> currentDocumentCode() {
        notWired("currentDocumentCode");
        return std::nullopt;
    }
    // The record editor's selected tab ("-1" when none).
    virtual QString selectedTabCode() {
        notWired("selectedTabCode");
        return QStringLiteral("-1");
    }
    virtual QStringList tabCodeList() {
        notWired("tabCodeList");
        return {};
    }
    virtual QStringList sectionCodeList() {
        notWired("sectionCodeList");
        return {};
    }
    virtual QStringList activityCodeList() {
        notWired("activityCodeList");
        return {};
    }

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
