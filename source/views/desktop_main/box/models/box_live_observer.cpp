#include "views/desktop_main/box/models/box_live_observer.h"

#include <QGuiApplication>

#include "library_communication/korv_communication_service_infomation.h"
#include "library_statusManager/korv_interface_provider.h"
#include "views/desktop_main/box/models/box_pools.h"

namespace box_live_observer_detail {

qint64 micros(const std::optional<korv::TimePoint>& t) { return t ? t->time_since_epoch().count() : -1; }

}  // namespace box_live_observer_detail

BoxLiveObserver::BoxLiveObserver(QString groupCode, std::function<void(std::exception_ptr)> onError,
                                 std::function<QCoro::Task<void>()> onRefresh, Options options, QObject* parent)
    : QObject(parent), _groupCode(std::move(groupCode)), _options(std::move(options)) {
    _session = {KORV_INTERFACE_PROVIDER::instance().loginUserInfo().userCode, korv::box_sync::localDataEpoch()};
    const QPointer<BoxLiveObserver> self(this);
    std::function<QCoro::Task<void>()> run = [self, onRefresh]() -> QCoro::Task<void> {
        if (self && self->isCurrent()) co_await onRefresh();
    };
    _refresh = std::make_unique<korv::box_sync::BoxLiveRefresh>(std::move(run), std::move(onError));
    _fingerprint = snapshot();
    _connected = KORV_SOCKETSERVICE_PROVIDER::instance().isConnected;
    _connections << connect(&BoxPools::instance(), &BoxPools::changed, this, &BoxLiveObserver::onPoolChanged);
    _connections << connect(&KORV_SOCKETSERVICE_PROVIDER::instance(), &KORV_SOCKETSERVICE_PROVIDER::changed, this,
                            &BoxLiveObserver::onSocketChanged);
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        _connections << connect(app, &QGuiApplication::applicationStateChanged, this,
                                [this](Qt::ApplicationState s) { appActivated(s == Qt::ApplicationActive); });
    }
}

BoxLiveObserver::~BoxLiveObserver() { dispose(); }

bool BoxLiveObserver::isCurrent() const {
    if (_disposed || korv::box_sync::logoutFlushRunning()) return false;
    return _session.userCode == KORV_INTERFACE_PROVIDER::instance().loginUserInfo().userCode &&
           _session.epoch == korv::box_sync::localDataEpoch();
}

std::set<BoxLiveObserver::Entry> BoxLiveObserver::snapshot() const {
    using box_live_observer_detail::micros;
    std::set<Entry> out;
    for (const BoxPtr& b : BoxPools::instance().userBoxPool()) {
        if (b->groupcode != _groupCode) continue;
        if (_options.boxCode && b->boxcode != *_options.boxCode) continue;
        if (_options.ownerCode && b->usercode != *_options.ownerCode) continue;
        out.insert(Entry{b->boxcode, b->usercode, micros(b->moditydate), b->status.value_or(QStringLiteral("\x01")),
                         micros(b->scheduledCloseDate()), b->del_yn, b->title});
        for (const BoxResponsePtr& r : b->responseList()) {
            out.insert(Entry{r->boxcode, r->rescode, micros(r->moditydate), r->status, -2, r->del_yn, QString()});
        }
    }
    return out;
}

void BoxLiveObserver::onPoolChanged() {
    if (!_options.watchPool || !isCurrent()) return;
    std::set<Entry> now = snapshot();
    if (now == _fingerprint) return;
    _fingerprint = std::move(now);
    _refresh->request();
}

void BoxLiveObserver::onSocketChanged() {
    const bool connected = KORV_SOCKETSERVICE_PROVIDER::instance().isConnected;
    if (!_connected && connected && isCurrent()) _refresh->request();
    _connected = connected;
}

void BoxLiveObserver::appActivated(bool active) {
    if (active && isCurrent()) _refresh->request();
}

void BoxLiveObserver::dispose() {
    if (_disposed) return;
    _disposed = true;
    _refresh->dispose();
    for (const auto& c : _connections) disconnect(c);
    _connections.clear();
}
