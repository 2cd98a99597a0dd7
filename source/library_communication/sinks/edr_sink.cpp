#include "library_communication/sinks/edr_sink.h"

QCoro::Task<void> EdrSink::updateEdrMainPool() {
    notWired("updateEdrMainPool");
    co_return;
}

QCoro::Task<void> EdrSink::updateEdrTabPool(QString, QString) {
    notWired("updateEdrTabPool");
    co_return;
}

QCoro::Task<void> EdrSink::updateEdrSectionPool(QStringList, QString) {
    notWired("updateEdrSectionPool");
    co_return;
}

QCoro::Task<void> EdrSink::updateEdrActivityPool(QStringList, QString) {
    notWired("updateEdrActivityPool");
    co_return;
}

QCoro::Task<void> EdrSink::updateEdrActivityContentPool(QStringList, QString) {
    notWired("updateEdrActivityContentPool");
    co_return;
}

QCoro::Task<void> EdrSink::updateEdrPermissionPool(QString, QString) {
    notWired("updateEdrPermissionPool");
    co_return;
}

QCoro::Task<void> EdrSink::updateEdrUserPool(QString, QString) {
    notWired("updateEdrUserPool");
    co_return;
}

QCoro::Task<void> EdrSink::updateEdrFinalPool(QString, QString) {
    notWired("updateEdrFinalPool");
    co_return;
}
