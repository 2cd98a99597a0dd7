#include "services/edr_service/edr_sink.h"

QCoro::Task<void> EdrSink::updateEdrMainPool() { co_return; }
QCoro::Task<void> EdrSink::updateEdrTabPool(QString, QString) { co_return; }
QCoro::Task<void> EdrSink::updateEdrSectionPool(QStringList, QString) { co_return; }
QCoro::Task<void> EdrSink::updateEdrActivityPool(QStringList, QString) { co_return; }
QCoro::Task<void> EdrSink::updateEdrActivityContentPool(QStringList, QString) { co_return; }
QCoro::Task<void> EdrSink::updateEdrPermissionPool(QString, QString) { co_return; }
QCoro::Task<void> EdrSink::updateEdrUserPool(QString, QString) { co_return; }
QCoro::Task<void> EdrSink::updateEdrFinalPool(QString, QString) { co_return; }

QString edrDataScopeName(EdrDataScope scope) {
    static const char* const names[] = {"EDR_MAIN",     "EDR_TAB",  "EDR_SECTION",    "EDR_ACTIVITY",
                                        "EDR_ACTIVITY_CONTENT", "EDR_USER", "EDR_PERMISSION", "EDR_FINAL"};
    return QString::fromLatin1(names[static_cast<int>(scope)]);
}
