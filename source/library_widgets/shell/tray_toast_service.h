#pragma once
// Toasts as the tray icon's balloon messages, for desktops without a
// notification server. The tray shows one message at a time: a click is
// the click on the message shown last.
#include <QPointer>
#include <QSystemTrayIcon>

#include "platform/desktop_toast_service.h"

class TrayToastService : public korv::DesktopToastService {
    Q_OBJECT
public:
    explicit TrayToastService(QSystemTrayIcon* tray, QObject* parent = nullptr);

    QCoro::Task<bool> initialize(QString appName) override;
    QCoro::Task<std::optional<quint32>> show(korv::DesktopToastRequest request) override;
    void close(quint32 id) override;

private:
    QPointer<QSystemTrayIcon> _tray;
    quint32 _nextId = 1;
    quint32 _shownId = 0;
};
