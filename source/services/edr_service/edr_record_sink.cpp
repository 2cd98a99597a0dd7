#include "services/edr_service/edr_record_sink.h"

#include "library_statusManager/korv_interface_provider.h"
#include "services/edr_service/edr_pool_sync.h"
#include "services/edr_service/edr_providers.h"

std::optional<QString> EdrRecordSink::currentDocumentCode() {
    return EdrMainProvider::instance().currentEdrDocumentCode();
}
QString EdrRecordSink::selectedTabCode() { return SelectedTabCodeProvider::instance().selectedTabCode(); }
QStringList EdrRecordSink::tabCodeList() { return EdrTabProvider::instance().getTabCodeList(); }
QStringList EdrRecordSink::sectionCodeList() { return EdrSectionProvider::instance().getSectionCodeList(); }
QStringList EdrRecordSink::activityCodeList() { return EdrActivityProvider::instance().getActivityCodeList(); }

QCoro::Task<void> EdrRecordSink::updateEdrMainPool() { co_await ::updateEdrMainPool(false); }
QCoro::Task<void> EdrRecordSink::updateEdrTabPool(QString documentCode, QString description) {
    co_await ::updateEdrTabPool(std::move(documentCode), std::move(description));
}
QCoro::Task<void> EdrRecordSink::updateEdrSectionPool(QStringList tabCodes, QString description) {
    co_await ::updateEdrSectionPool(std::move(tabCodes), std::move(description));
}
QCoro::Task<void> EdrRecordSink::updateEdrActivityPool(QStringList sectionCodes, QString description) {
    co_await ::updateEdrActivityPool(std::move(sectionCodes), std::move(description));
}
QCoro::Task<void> EdrRecordSink::updateEdrActivityContentPool(QStringList activityCodes, QString description) {
    co_await ::updateEdrActivityContentPool(std::move(activityCodes), std::move(description));
}
QCoro::Task<void> EdrRecordSink::updateEdrPermissionPool(QString userCode, QString description) {
    co_await ::updateEdrPermissionPool(std::move(userCode), false, std::move(description));
}
QCoro::Task<void> EdrRecordSink::updateEdrUserPool(QString documentCode, QString description) {
    co_await ::updateEdrUserPool(std::move(documentCode), std::move(description));
}
QCoro::Task<void> EdrRecordSink::updateEdrFinalPool(QString documentCode, QString description) {
    co_await ::updateEdrFinalPool(std::move(documentCode), std::move(description));
}

QCoro::Task<void> loadEdrPoolsAtStart() {
    co_await ::updateEdrMainPool(false);
    const QString me = KORV_INTERFACE_PROVIDER::instance().loginUserInfo().userCode;
    co_await ::updateEdrPermissionPool(me, false);
}
