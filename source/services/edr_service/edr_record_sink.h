#pragma once
// The record layer behind the real-time link: the open document and tab, the
// pools' codes, and the pool syncs a change signal asks for.
#include "library_communication/sinks/edr_sink.h"

class EdrRecordSink final : public EdrSink {
public:
    std::optional<QString> currentDocumentCode() override;
    QString selectedTabCode() override;
    QStringList tabCodeList() override;
    QStringList sectionCodeList() override;
    QStringList activityCodeList() override;

    QCoro::Task<void> updateEdrMainPool() override;
    QCoro::Task<void> updateEdrTabPool(QString documentCode, QString description) override;
    QCoro::Task<void> updateEdrSectionPool(QStringList tabCodes, QString description) override;
    QCoro::Task<void> updateEdrActivityPool(QStringList sectionCodes, QString description) override;
    QCoro::Task<void> updateEdrActivityContentPool(QStringList activityCodes, QString description) override;
    QCoro::Task<void> updateEdrPermissionPool(QString userCode, QString description) override;
    QCoro::Task<void> updateEdrUserPool(QString documentCode, QString description) override;
    QCoro::Task<void> updateEdrFinalPool(QString documentCode, QString description) override;
};

// The box window's start-up: documents, then the signed-in user's rights.
QCoro::Task<void> loadEdrPoolsAtStart();
