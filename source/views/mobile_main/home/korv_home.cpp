#include "views/mobile_main/home/korv_home.h"

#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "library_communication/sinks/provider_sink.h"
#include "library_statusManager/badge_provider.h"
#include "library_statusManager/notifications_provider.h"
#include "platform/async.h"
#include "views/mobile_main/group_list/korv_group_list_view.h"

Korv_Home::Korv_Home(QWidget* parent) : QWidget(parent), _groupList(new KorvGroupListView(true, this)) {
    setObjectName(QStringLiteral("Korv_Home"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_groupList);
}

void Korv_Home::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (_started) return;
    _started = true;
    // After the first frame.
    QTimer::singleShot(0, this, [this] {
        NotificationsProvider::setContext(this);
        korv::runDetached(
            [](QPointer<Korv_Home> self) -> QCoro::Task<void> {
                co_await ProviderSink::instance().setAppBadgeCount(QStringLiteral("korv_main_home fn init()"), false);
                if (!self) co_return;
                Badgeprovider::instance().updateBddgeCount(QStringLiteral("Korv_Home.initState()"));
                self->update();
            }(QPointer<Korv_Home>(this)),
            "home:badges");
    });
}
