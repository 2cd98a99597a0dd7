#include "library_widgets/shell/tray_toast_service.h"

TrayToastService::TrayToastService(QSystemTrayIcon* tray, QObject* parent)
    : korv::DesktopToastService(parent), _tray(tray) {
    if (_tray) {
        connect(_tray, &QSystemTrayIcon::messageClicked, this, [this] {
            if (_shownId != 0) Q_EMIT activated(_shownId);
        });
    }
}

QCoro::Task<bool> TrayToastService::initialize(QString) {
    co_return _tray && QSystemTrayIcon::isSystemTrayAvailable() && QSystemTrayIcon::supportsMessages();
}

QCoro::Task<std::optional<quint32>> TrayToastService::show(korv::DesktopToastRequest request) {
    if (!_tray) co_return std::nullopt;
    const quint32 id = _nextId++;
    _shownId = id;
    _tray->showMessage(request.title, request.body, QSystemTrayIcon::Information);
    co_return id;
}

void TrayToastService::close(quint32 id) {
    // A balloon cannot be taken back; a click on it no longer counts.
    if (id == _shownId) {
        _shownId = 0;
        Q_EMIT closed(id, QStringLiteral("applicationHidden"));
    }
}
