#include "services/multi_window/auxiliary_window_app.h"

#include <QDebug>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "common/debug_log.h"
#include "services/multi_window/multi_window_channel.h"
#include "services/multi_window/window_bridge.h"

using korv::Json;

namespace auxiliary_app_detail {
QCoro::Task<void> closeSelf(int windowId) {
    try {
        co_await AuxiliaryWindowService::close(windowId);
    } catch (const std::exception& e) {
        qaivDebugAUXWINDOW(QStringLiteral("창 닫기 실패 ") + QString::fromUtf8(e.what()));
    }
}
}  // namespace auxiliary_app_detail

QCoro::Task<bool> runAuxiliaryWindow(AuxiliaryWindowStart start) {
    const QStringList& args = start.arguments;
    if (args.size() < 3 || args[0] != QLatin1String("multi_window")) co_return false;
    const Json parsed = Json::parse(args[2].toStdString(), nullptr, false);
    if (parsed.is_discarded()) {
        qaivDebugAUXWINDOW(QStringLiteral("도구 부팅 실패 FormatException"));
        co_return false;
    }
    if (!AuxiliaryWindowSpec::isAuxiliary(parsed)) co_return false;
    bool ok = false;
    const int windowId = args[1].toInt(&ok);
    if (!ok || windowId <= 0) co_return true;  // claimed; nothing starts in it
    bool started = false;
    try {
        const AuxiliaryWindowSpec spec = AuxiliaryWindowSpec::decode(parsed);
        auto builder = start.tools.find(spec.kind);
        if (builder == start.tools.end() || windowId == spec.ownerWindowId) throw AuxiliaryFormatError("unknown_tool");
        setCurrentWindowId(windowId);
        // A bridged tool quotes its ticket in every request to its owner.
        if (spec.payload.contains("bridgeTicket") && spec.payload["bridgeTicket"].is_string() &&
            !spec.payload["bridgeTicket"].get<std::string>().empty())
            WindowBridge::installTool(spec.ownerWindowId,
                                      QString::fromStdString(spec.payload["bridgeTicket"].get<std::string>()));
        if (start.onSpec) start.onSpec(spec);
        if (start.prepare) co_await start.prepare();
        auto* shell = new AuxiliaryWindowApp(spec, windowId, builder->second(spec));
        shell->setAttribute(Qt::WA_DeleteOnClose);
        if (start.placeShell) {
            start.placeShell(shell);
        } else {
            shell->show();
        }
        started = true;
    } catch (const std::exception& e) {
        qaivDebugAUXWINDOW(QStringLiteral("도구 부팅 실패 ") + QString::fromUtf8(e.what()));
    }
    if (!started) co_await auxiliary_app_detail::closeSelf(windowId);
    co_return true;
}

AuxiliaryWindowApp::AuxiliaryWindowApp(AuxiliaryWindowSpec spec, int windowId, QWidget* screen)
    : _spec(std::move(spec)), _windowId(windowId), _ownerTimer(new QTimer(this)) {
    setWindowTitle(_spec.title);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (screen) layout->addWidget(screen);
    const QSizeF size = AuxiliaryWindowService::initialSize(_spec.aspectRatio);
    resize(size.toSize());
    setMinimumSize(std::min(size.width(), 400.0), std::min(size.height(), 300.0));
    setFocusPolicy(Qt::StrongFocus);
    // The owner opens the same tool again: this window takes the new item.
    _reopen = std::make_shared<AuxiliaryWindowService::Handler::element_type>(
        [self = QPointer<AuxiliaryWindowApp>(this)](int sender, Json payload) -> QCoro::Task<Json> {
            if (!self || sender != self->_spec.ownerWindowId)
                throw WindowCallError(QStringLiteral("reopen_not_from_owner"), QStringLiteral("not the owner"));
            if (payload.contains("title") && payload["title"].is_string()) {
                self->_spec.title = QString::fromStdString(payload["title"].get<std::string>());
                self->setWindowTitle(self->_spec.title);
            }
            if (payload.contains("payload") && payload["payload"].is_object()) self->_spec.payload = payload["payload"];
            qInfo().noquote() << "[AUXWINDOW] reopened:" << self->_spec.title;
            Q_EMIT self->reopened(self->_spec.payload);
            co_return Json(true);
        });
    AuxiliaryWindowService::registerAction(QString::fromLatin1(AuxiliaryWindowService::kReopenAction), _reopen);
    _ownerTimer->setInterval(4000);
    connect(_ownerTimer, &QTimer::timeout, this, [this] { checkOwner(); });
    _ownerTimer->start();
}

AuxiliaryWindowApp::~AuxiliaryWindowApp() {
    AuxiliaryWindowService::unregisterAction(QString::fromLatin1(AuxiliaryWindowService::kReopenAction), _reopen);
}

void AuxiliaryWindowApp::keyPressEvent(QKeyEvent* event) {
    if (!event->isAutoRepeat() && ((event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) ||
                                   (event->key() == Qt::Key_W && event->modifiers() == Qt::ControlModifier))) {
        closeFromKeyboard();
        return;
    }
    QWidget::keyPressEvent(event);
}

QCoro::Task<void> AuxiliaryWindowApp::checkOwner() {
    if (_checking) co_return;
    _checking = true;
    QPointer<AuxiliaryWindowApp> self(this);
    bool alive = false;
    try {
        alive = co_await AuxiliaryWindowService::request(_spec.ownerWindowId, QStringLiteral("ping")) == Json(true);
    } catch (const std::exception&) {
        alive = false;
    }
    if (!self) co_return;
    _checking = false;
    if (alive) {
        _failedChecks = 0;
        co_return;
    }
    // The owner is gone at the second failure in a row.
    if (++_failedChecks >= 2) {
        _ownerTimer->stop();
        co_await auxiliary_app_detail::closeSelf(_windowId);
    }
}

QCoro::Task<void> AuxiliaryWindowApp::closeFromKeyboard() {
    if (_closing) co_return;
    _closing = true;
    QPointer<AuxiliaryWindowApp> self(this);
    try {
        co_await AuxiliaryWindowService::close(_windowId);
    } catch (const std::exception& e) {
        qaivDebugAUXWINDOW(QStringLiteral("키보드 창 닫기 실패 ") + QString::fromUtf8(e.what()));
        if (self) _closing = false;
    }
}
