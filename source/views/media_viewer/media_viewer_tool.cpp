#include "views/media_viewer/media_viewer_tool.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QFileInfo>
#include <QImage>
#include <QtConcurrent>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QTemporaryFile>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "common/debug_log.h"
#include "lib_data/localization/korv_localization.h"
#include "lib_data/transfer_helper_downloads.h"
#include "library_widgets/korv_dialogs.h"
#include "platform/file_launcher.h"
#include "views/media_viewer/photo_editor.h"
#include "library_widgets/foundation/korv_icons.h"
#include "library_widgets/foundation/korv_theme.h"
#include "services/media_viewer/media_staging.h"
#include "services/multi_window/multi_window_channel.h"

using korv::Json;

namespace {

QString toolLabel(const char* key) { return korv_localization::getLocalizedLabel(QLatin1String(key)); }

QString toolErrorType(const std::exception_ptr& e) {
    try {
        std::rethrow_exception(e);
    } catch (const MediaViewerFormatError& ex) {
        return QStringLiteral("MediaViewerFormatError(") + QString::fromUtf8(ex.what()) + QLatin1Char(')');
    } catch (const std::exception& ex) {
        return QString::fromUtf8(ex.what());
    } catch (...) {
        return QStringLiteral("unknown");
    }
}

QToolButton* toolGlyph(const char* icon, const QString& tip, const char* name, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setFont(lib_korv_ui::materialIconFont(22));
    const char32_t code = lib_korv_ui::materialCodePoint(QString::fromLatin1(icon));
    button->setText(QString::fromUcs4(&code, 1));
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setObjectName(QString::fromLatin1(name));
    button->setFixedSize(40, 40);
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

// A failed page: the load ends with this code.
struct ToolLoadError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace

// ---- state ------------------------------------------------------------------

MediaViewerToolState::MediaViewerToolState(QString bridgeTicket, std::optional<QString> initialId, QObject* parent)
    : QObject(parent), _ticket(std::move(bridgeTicket)), _initialId(std::move(initialId)) {
    closeWindow = [] { korv::runDetached(AuxiliaryWindowService::close(currentWindowId()), "media tool close"); };
}

MediaViewerToolState::~MediaViewerToolState() {
    _pendingFocus.reset();
    if (_statusTimer) _statusTimer->stop();
    for (const auto& [event, handler] : std::as_const(_pushHandlers)) WindowBridge::offPush(event, handler);
    _pushHandlers.clear();
    settleAll();
    _collection.disconnect(this);
}

void MediaViewerToolState::start() {
    if (_started) return;
    _started = true;
    connect(&_collection, &MediaViewerCollection::changed, this, [this] {
        if (!_open) return;
        _displayed = _collection.viewerItems();
        Q_EMIT changed();
    });
    QPointer<MediaViewerToolState> self(this);
    const auto add = [this](const char* event, std::function<void(const Json&)> fn) {
        auto handler = std::make_shared<std::function<void(const Json&)>>(std::move(fn));
        _pushHandlers.append({QString::fromLatin1(event), WindowBridge::onPush(QString::fromLatin1(event), handler)});
    };
    add("media.diff", [self](const Json& d) {
        if (self) self->onDiff(d);
    });
    add("media.focus", [self](const Json& d) {
        if (!self || !d.is_object() || !d.contains("id") || !d["id"].is_string() || !self->usable()) return;
        self->_pendingFocus = QString::fromStdString(d["id"].get<std::string>());
        self->applyPendingFocus(false);
    });
    add("media.refreshFailed", [self](const Json&) {
        if (!self || !self->_open) return;
        self->_statusText = QStringLiteral("media_owner_unavailable");
        Q_EMIT self->changed();
    });
    add("action.result", [self](const Json& d) {
        if (!self || !d.is_object()) return;
        const QString job = media_viewer::scalarText(d, "jobId");
        auto pending = self->_pendingResults.take(job);
        if (pending) pending->complete(d.contains("success") && d["success"] == true);
    });
    _statusTimer = new QTimer(this);
    _statusTimer->setInterval(4000);
    connect(_statusTimer, &QTimer::timeout, this, [this] { korv::runDetached(pollStatus(), "media status poll"); });
    _statusTimer->start();
    korv::runDetached(fullLoad(), "media full load");
}

QCoro::Task<BridgeResult> MediaViewerToolState::callOwner(QString action, Json data) {
    auto call = korv::startDetached(WindowBridge::call(action, std::move(data)));
    BridgeResult result;
    try {
        // Bound to this state: a closed window is never resumed.
        QCoro::Task<BridgeResult> waiting = call->wait(this);
        result = co_await std::move(waiting);
    } catch (const std::exception& e) {
        // A request the owner failed counts as an unanswered one, never as a refusal.
        result = BridgeResult{BridgeStatus::invalid, Json::object(), QString::fromUtf8(e.what())};
    }
    co_return result;
}

QCoro::Task<void> MediaViewerToolState::fullLoad() {
    if (_loading || !usable()) {
        _reloadAgain = true;
        co_return;
    }
    _loading = true;
    bool succeeded = false;
    try {
        bool complete = false;
        for (int attempt = 0; attempt < 3 && usable() && !complete; ++attempt) {
            QList<MediaViewerItemPtr> items;
            qint64 offset = 0;
            std::optional<qint64> revision;
            bool restart = false;
            while (true) {
                Json request = Json{{"offset", offset}};
                if (revision) request["revision"] = *revision;
                QCoro::Task<BridgeResult> asking = callOwner(QStringLiteral("media.page"), std::move(request));
                const BridgeResult reply = co_await std::move(asking);
                if (!usable()) throw ToolLoadError("closed");
                if (reply.status == BridgeStatus::refused) {
                    qaivDebugMEDIA(QStringLiteral("page_refused reason=") + reply.code.value_or(QString()));
                    close();
                    throw ToolLoadError("closed");
                }
                if (reply.status != BridgeStatus::ok) throw ToolLoadError("media_owner_unavailable");
                const Json& page = reply.data;
                if (page.contains("reload") && page["reload"] == true) {
                    restart = true;
                    break;
                }
                if (!page.contains("revision") || !page["revision"].is_number_integer() ||
                    (revision && page["revision"].get<qint64>() != *revision))
                    throw ToolLoadError("media_page_revision");
                revision = page["revision"].get<qint64>();
                const qint64 requested = offset;
                const std::size_t count = page.contains("items") && page["items"].is_array() ? page["items"].size() : 0;
                if (count > 0) {
                    for (const Json& map : page["items"])
                        items << std::make_shared<const MediaViewerItem>(MediaViewerItem::decode(map));
                }
                const bool more = page.contains("nextOffset") && !page["nextOffset"].is_null();
                if (more && (!page["nextOffset"].is_number_integer() || page["nextOffset"].get<qint64>() != items.size() ||
                             page["nextOffset"].get<qint64>() <= requested || count == 0))
                    throw ToolLoadError("media_page_cursor");
                _canJump = page.value("canJump", Json(false)) == true;
                _canInspect = page.value("canInspect", Json(false)) == true;
                _showFileMenu = page.value("showFileMenu", Json(false)) == true;
                if (more && usable()) {
                    offset = page["nextOffset"].get<qint64>();
                    continue;
                }
                if (!usable()) throw ToolLoadError("closed");
                _statusText = items.isEmpty() ? std::optional<QString>(QStringLiteral("attachment_expired")) : std::nullopt;
                _collection.replace(items, *revision, _initialId);
                qInfo().noquote() << QStringLiteral("[MEDIA] loaded items=%1 revision=%2").arg(items.size()).arg(*revision);
                complete = true;
                break;
            }
            if (restart) continue;
        }
        if (!complete && usable()) throw ToolLoadError("media_changed_during_paging");
        succeeded = complete;
    } catch (const ToolLoadError& e) {
        if (std::string(e.what()) != "closed") {
            qaivDebugMEDIA(QStringLiteral("page_reload_failed type=") + QString::fromUtf8(e.what()));
            if (_open) _statusText = QStringLiteral("media_owner_unavailable");
        }
    } catch (...) {
        qaivDebugMEDIA(QStringLiteral("page_reload_failed type=") + toolErrorType(std::current_exception()));
        if (_open) _statusText = QStringLiteral("media_owner_unavailable");
    }
    _loading = false;
    if (_reloadAgain && usable()) {
        _reloadAgain = false;
        korv::runDetached(fullLoad(), "media reload again");
    } else if (succeeded) {
        applyPendingFocus(true);
    }
    if (_open) Q_EMIT changed();
}

QCoro::Task<void> MediaViewerToolState::pollStatus() {
    if (_checking || !usable()) co_return;
    _checking = true;
    struct Clear {
        bool* flag;
        ~Clear() { *flag = false; }
    } clear{&_checking};
    QCoro::Task<BridgeResult> asking = callOwner(QStringLiteral("media.status"), Json::object());
    const BridgeResult reply = co_await std::move(asking);
    if (!usable()) co_return;
    if (reply.status == BridgeStatus::refused) {
        close();
    } else if (reply.status == BridgeStatus::ok) {
        _statusFailures = 0;
        const Json& r = reply.data;
        if (!(r.contains("revision") && r["revision"].is_number_integer() && r["revision"].get<qint64>() == _collection.revision()))
            co_await fullLoad();
    } else if (++_statusFailures >= 2) {
        close();
    }
}

void MediaViewerToolState::onDiff(const Json& data) {
    if (!usable()) return;
    if (_loading) {
        _reloadAgain = true;
        return;
    }
    if (data.is_object() && data.contains("reload") && data["reload"] == true) {
        qInfo().noquote() << QStringLiteral("[MEDIA] reload notice revision=") + media_viewer::scalarText(data, "revision");
        korv::runDetached(fullLoad(), "media reload");
        return;
    }
    try {
        if (_collection.applyDiff(data)) {
            qInfo().noquote() << QStringLiteral("[MEDIA] diff applied items=%1 revision=%2")
                                     .arg(_collection.items().size())
                                     .arg(_collection.revision());
            applyPendingFocus(true);
        } else {
            korv::runDetached(fullLoad(), "media reload");
        }
    } catch (...) {
        qaivDebugMEDIA(QStringLiteral("diff_rejected type=") + toolErrorType(std::current_exception()));
        korv::runDetached(fullLoad(), "media reload");
    }
}

void MediaViewerToolState::applyPendingFocus(bool settle) {
    if (_loading || !usable() || !_pendingFocus) return;
    for (int i = 0; i < _displayed.size(); ++i) {
        if (media_viewer::scalarText(_displayed[i], "id") == *_pendingFocus) {
            _pendingFocus.reset();
            _collection.select(i);
            Q_EMIT changed();
            return;
        }
    }
    if (settle) _pendingFocus.reset();
}

void MediaViewerToolState::pageChanged(int index) {
    _pendingFocus.reset();
    _collection.select(index);
}

void MediaViewerToolState::settleAll() {
    const auto pending = std::exchange(_pendingResults, {});
    for (const auto& p : pending) p->complete(false);
}

void MediaViewerToolState::close() {
    if (!_open) return;
    _pendingFocus.reset();
    if (!_collection.revoked()) _collection.revoke();
    settleAll();
    _open = false;
    Q_EMIT changed();
    try {
        if (closeWindow) closeWindow();
    } catch (...) {
        qaivDebugMEDIA(QStringLiteral("tool_close_failed type=") + toolErrorType(std::current_exception()));
    }
}

bool MediaViewerToolState::allows(const Json& item) const { return _collection.contains(item); }

QCoro::Task<bool> MediaViewerToolState::authorize(Json item) {
    if (!allows(item)) co_return false;
    QCoro::Task<BridgeResult> asking =
        callOwner(QStringLiteral("media.authorize"), Json{{"id", media_viewer::scalarText(item, "id").toStdString()}});
    const BridgeResult reply = co_await std::move(asking);
    co_return usable() && allows(item) && reply.status == BridgeStatus::ok && reply.data.value("allowed", Json(false)) == true;
}

QCoro::Task<bool> MediaViewerToolState::runAction(QString operation, Json data) {
    if (!usable()) co_return false;
    const QString jobId = WindowBridge::newJobId();
    auto result = korv::Completer<bool>::create();
    _pendingResults.insert(jobId, result);
    struct Forget {
        MediaViewerToolState* self;
        QString id;
        ~Forget() { self->_pendingResults.remove(id); }
    } forget{this, jobId};
    data["operation"] = operation.toStdString();
    data["jobId"] = jobId.toStdString();
    QCoro::Task<BridgeResult> asking = callOwner(QStringLiteral("media.action"), std::move(data));
    const BridgeResult started = co_await std::move(asking);
    if (started.status != BridgeStatus::ok || started.data.value("busy", Json(false)) == true) co_return false;
    while (usable() && !result->isCompleted()) {
        auto tick = korv::Signal::create();
        result->onComplete([tick](const auto&) { tick->complete(korv::Unit{}); });
        QTimer::singleShot(2000, this, [tick] { tick->complete(korv::Unit{}); });
        co_await tick->wait(this);
        if (result->isCompleted() || !usable()) break;
        QCoro::Task<BridgeResult> polling = callOwner(QStringLiteral("media.job"), Json{{"jobId", jobId.toStdString()}});
        const BridgeResult job = co_await std::move(polling);
        if (result->isCompleted()) break;
        if (job.status != BridgeStatus::ok) co_return false;
        const QString state = media_viewer::scalarText(job.data, "state");
        if (state == QLatin1String("done")) co_return job.data.value("success", Json(false)) == true;
        if (state != QLatin1String("pending")) co_return false;
    }
    if (result->isCompleted() && !result->hasError()) co_return std::get<1>(result->result());
    co_return false;
}

QCoro::Task<bool> MediaViewerToolState::shareItem(Json item) {
    QCoro::Task<bool> asking = authorize(item);
    if (!co_await std::move(asking)) co_return false;
    QCoro::Task<bool> running =
        runAction(QStringLiteral("shareItem"), Json{{"id", media_viewer::scalarText(item, "id").toStdString()}});
    co_return co_await std::move(running);
}

QCoro::Task<void> MediaViewerToolState::showInformation(Json item) {
    if (!_canInspect) co_return;
    QCoro::Task<bool> asking = authorize(item);
    if (!co_await std::move(asking)) co_return;
    QCoro::Task<bool> running = runAction(QStringLiteral("info"), Json{{"id", media_viewer::scalarText(item, "id").toStdString()}});
    co_await std::move(running);
}

QCoro::Task<bool> MediaViewerToolState::jumpTo(QString msgcode) {
    for (const Json& item : _displayed) {
        if (media_viewer::scalarText(item, "msgcode") == msgcode) {
            QCoro::Task<bool> running =
                runAction(QStringLiteral("jump"), Json{{"id", media_viewer::scalarText(item, "id").toStdString()}});
            co_return co_await std::move(running);
        }
    }
    co_return false;
}

QCoro::Task<bool> MediaViewerToolState::shareFiles(QList<Json> files, Json item) {
    if (!usable() || files.size() != 1) co_return false;
    QCoro::Task<bool> asking = authorize(item);
    if (!co_await std::move(asking)) co_return false;
    const QString path = media_viewer::scalarText(files[0], "path");
    if (!files[0].contains("path") || !files[0]["path"].is_string() || !path.toLower().endsWith(QLatin1String(".jpg")))
        co_return false;
    if (!usable()) co_return false;
    const qint64 micros = QDateTime::currentMSecsSinceEpoch() * 1000;
    const QString staged = media_staging::stageCopy(path, _ticket, micros);
    if (staged.isEmpty()) co_return false;
    QCoro::Task<bool> running = runAction(
        QStringLiteral("shareSketch"),
        Json{{"path", staged.toStdString()}, {"id", media_viewer::scalarText(item, "id").toStdString()}});
    const bool shared = co_await std::move(running);
    co_return shared;
}

// ---- view -------------------------------------------------------------------

MediaViewerTool::MediaViewerTool(const AuxiliaryWindowSpec& spec, QWidget* parent)
    : QWidget(parent), _spec(spec) {
    const Json& payload = spec.payload;
    std::optional<QString> initialId;
    if (payload.contains("initialId") && payload["initialId"].is_string())
        initialId = QString::fromStdString(payload["initialId"].get<std::string>());
    _state = new MediaViewerToolState(QString::fromStdString(payload["bridgeTicket"].get<std::string>()), initialId, this);
    _network = new QNetworkAccessManager(this);
    setObjectName(QStringLiteral("media-viewer-tool"));
    const auto& theme = lib_korv_ui::KorvTheme::current();
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, theme.scaffoldBackground);
    pal.setColor(QPalette::WindowText, theme.onSurface);
    setPalette(pal);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    _pages = new QStackedWidget(this);
    root->addWidget(_pages);

    // Page 0: nothing to show yet (spinner), or the status with retry and close.
    auto* empty = new QWidget(_pages);
    auto* emptyLayout = new QVBoxLayout(empty);
    emptyLayout->addStretch();
    _spinner = new QLabel(toolLabel("loading"), empty);
    static_cast<QLabel*>(_spinner)->setAlignment(Qt::AlignCenter);
    _spinner->setObjectName(QStringLiteral("media-loading"));
    emptyLayout->addWidget(_spinner);
    _emptyText = new QLabel(empty);
    _emptyText->setAlignment(Qt::AlignCenter);
    _emptyText->setWordWrap(true);
    _emptyText->setObjectName(QStringLiteral("media-status-text"));
    emptyLayout->addWidget(_emptyText);
    _emptyActions = new QWidget(empty);
    auto* actions = new QHBoxLayout(_emptyActions);
    actions->addStretch();
    auto* retry = new QPushButton(toolLabel("retry"), _emptyActions);
    retry->setObjectName(QStringLiteral("media-empty-retry"));
    auto* close = new QPushButton(toolLabel("close"), _emptyActions);
    close->setObjectName(QStringLiteral("media-empty-close"));
    actions->addWidget(retry);
    actions->addWidget(close);
    actions->addStretch();
    emptyLayout->addWidget(_emptyActions);
    emptyLayout->addStretch();
    _pages->addWidget(empty);
    connect(retry, &QPushButton::clicked, this, [this] { korv::runDetached(_state->fullLoad(), "media retry"); });
    connect(close, &QPushButton::clicked, this, [this] { _state->close(); });

    // Page 1: the media with its controls.
    auto* viewer = new QWidget(_pages);
    auto* v = new QVBoxLayout(viewer);
    v->setContentsMargins(8, 8, 8, 8);
    _notice = new QWidget(viewer);
    auto* noticeRow = new QHBoxLayout(_notice);
    noticeRow->setContentsMargins(0, 0, 0, 0);
    _retryNotice = toolGlyph("refresh", QString(), "media-retry", _notice);
    _retryNotice->setToolButtonStyle(Qt::ToolButtonTextOnly);
    noticeRow->addStretch();
    noticeRow->addWidget(_retryNotice);
    auto* noticeLabel = new QLabel(_notice);
    noticeLabel->setObjectName(QStringLiteral("media-notice-text"));
    noticeRow->addWidget(noticeLabel);
    connect(_retryNotice, &QToolButton::clicked, this, [this] { korv::runDetached(_state->fullLoad(), "media retry"); });
    v->addWidget(_notice);
    _picture = new QLabel(viewer);
    _picture->setAlignment(Qt::AlignCenter);
    _picture->setMinimumSize(200, 150);
    _picture->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    _picture->setObjectName(QStringLiteral("media-picture"));
    v->addWidget(_picture, 1);
    // A video shows its thumbnail with a play button over it.
    auto* overPicture = new QVBoxLayout(_picture);
    _play = new QToolButton(_picture);
    _play->setObjectName(QStringLiteral("media-play"));
    _play->setFont(lib_korv_ui::materialIconFont(40));
    {
        const char32_t code = lib_korv_ui::materialCodePoint(QStringLiteral("play_arrow"));
        _play->setText(QString::fromUcs4(&code, 1));
    }
    _play->setFixedSize(72, 72);
    _play->setToolTip(toolLabel("media_external_player_hint"));
    _play->setAccessibleName(toolLabel("media_open_external"));
    _play->setCursor(Qt::PointingHandCursor);
    _play->setStyleSheet(QStringLiteral("QToolButton { background: rgba(0,0,0,150); color: white; border-radius: 36px; }"
                                        "QToolButton:hover { background: rgba(0,0,0,200); }"));
    _play->hide();
    overPicture->addWidget(_play, 0, Qt::AlignCenter);
    auto* bar = new QHBoxLayout;
    _prev = toolGlyph("chevron_left", toolLabel("media_previous"), "media-prev", viewer);
    _next = toolGlyph("chevron_right", toolLabel("media_next"), "media-next", viewer);
    _counter = new QLabel(viewer);
    _counter->setObjectName(QStringLiteral("media-counter"));
    _counter->setAlignment(Qt::AlignCenter);
    _counter->setMinimumWidth(120);
    _share = toolGlyph("share", toolLabel("share"), "media-share", viewer);
    _jump = toolGlyph("chat", toolLabel("go_to_message"), "media-jump", viewer);
    _info = toolGlyph("info", toolLabel("image_info"), "media-info", viewer);
    _editShare = toolGlyph("edit", toolLabel("photo_edit_title"), "media-edit-share", viewer);
    bar->addWidget(_prev);
    bar->addStretch();
    bar->addWidget(_counter);
    bar->addStretch();
    bar->addWidget(_editShare);
    bar->addWidget(_share);
    bar->addWidget(_jump);
    bar->addWidget(_info);
    bar->addWidget(_next);
    v->addLayout(bar);
    _pages->addWidget(viewer);
    connect(_prev, &QToolButton::clicked, this, [this] { step(-1); });
    connect(_next, &QToolButton::clicked, this, [this] { step(1); });
    connect(_share, &QToolButton::clicked, this, [this] {
        if (_index < _state->displayed().size())
            korv::runDetached([](QPointer<MediaViewerToolState> s, Json item) -> QCoro::Task<void> {
                if (s) co_await s->shareItem(item);
            }(_state, _state->displayed()[_index]), "media share");
    });
    connect(_play, &QToolButton::clicked, this, [this] {
        if (_index < _state->displayed().size()) korv::runDetached(playVideo(_state->displayed()[_index]), "media play");
    });
    connect(_editShare, &QToolButton::clicked, this, [this] {
        if (_index >= _state->displayed().size()) return;
        korv::runDetached([](QPointer<MediaViewerTool> tool, Json item) -> QCoro::Task<void> {
            if (!tool) co_return;
            QCoro::Task<bool> sharing = tool->editAndShare(item);
            co_await std::move(sharing);
        }(this, _state->displayed()[_index]), "media edit share");
    });
    connect(_info, &QToolButton::clicked, this, [this] {
        if (_index < _state->displayed().size()) korv::runDetached(_state->showInformation(_state->displayed()[_index]), "media info");
    });
    connect(_jump, &QToolButton::clicked, this, [this] {
        if (_index >= _state->displayed().size()) return;
        const QString code = media_viewer::scalarText(_state->displayed()[_index], "msgcode");
        korv::runDetached([](QPointer<MediaViewerToolState> s, QString c) -> QCoro::Task<void> {
            if (s) co_await s->jumpTo(c);
        }(_state, code), "media jump");
    });
    connect(_state, &MediaViewerToolState::changed, this, &MediaViewerTool::redraw);
    redraw();
}

void MediaViewerTool::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    _state->start();
}

void MediaViewerTool::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Left: step(-1); return;
    case Qt::Key_Right: step(1); return;
    case Qt::Key_Escape: _state->close(); return;
    default: QWidget::keyPressEvent(event);
    }
}

void MediaViewerTool::step(int delta) {
    const int count = _state->displayed().size();
    if (count == 0) return;
    _index = std::clamp(_index + delta, 0, count - 1);
    _state->pageChanged(_index);
    showCurrent();
}

void MediaViewerTool::redraw() {
    const QList<Json>& list = _state->displayed();
    const auto status = _state->statusText();
    if (list.isEmpty()) {
        _pages->setCurrentIndex(0);
        _spinner->setVisible(!status);
        _emptyText->setVisible(status.has_value());
        _emptyActions->setVisible(status.has_value());
        if (status) _emptyText->setText(korv_localization::getLocalizedLabel(*status));
        return;
    }
    _pages->setCurrentIndex(1);
    _notice->setVisible(status.has_value());
    if (status) {
        const QString text = korv_localization::getLocalizedLabel(*status);
        _retryNotice->setToolTip(text);
        _retryNotice->setAccessibleName(text);
        _notice->findChild<QLabel*>(QStringLiteral("media-notice-text"))->setText(text);
    }
    _share->setVisible(_state->showFileMenu());
    _jump->setVisible(_state->canJump());
    _info->setVisible(_state->canInspect());
    const int selected = _state->collection().selectedIndex();
    _index = std::clamp(selected, 0, static_cast<int>(list.size()) - 1);
    showCurrent();
}

namespace media_viewer_tool_detail {

struct Decoded {
    QByteArray bytes;
    QImage image;
};

// The picture's bytes (read from the file when a path is given), decoded and scaled to the view.
Decoded decodeForView(QString path, QByteArray bytes, QSize size) {
    Decoded d;
    if (!path.isEmpty()) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly) || f.size() > media_staging::kMaxStagedBytes) return d;
        bytes = f.readAll();
    }
    QImage image = QImage::fromData(bytes);
    if (image.isNull()) return d;
    if (!size.isEmpty()) image = image.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    d.bytes = std::move(bytes);
    d.image = std::move(image);
    return d;
}

}  // namespace media_viewer_tool_detail

void MediaViewerTool::showCurrent() {
    const QList<Json>& list = _state->displayed();
    if (list.isEmpty()) return;
    const Json& item = list[_index];
    _counter->setText(QString::number(_index + 1) + QStringLiteral(" / ") + QString::number(list.size()));
    _prev->setEnabled(_index > 0);
    _next->setEnabled(_index + 1 < list.size());
    const QString file = media_viewer::scalarText(item, "file");
    const bool unavailable = item.value("unavailable", Json(false)) == true || file.isEmpty();
    const bool video = media_viewer::scalarText(item, "content_type") == QLatin1String("VIDEO");
    _play->setVisible(video && !unavailable && media_staging::isServerUrl(file));
    // Editing starts from the picture's bytes: offered once they are on screen.
    _editShare->setVisible(!video && !unavailable && _state->showFileMenu() && file == _shownFile &&
                           !_shownBytes.isEmpty());
    if (file == _shownFile && !_picture->pixmap().isNull()) return;
    _shownFile = file;
    _shownBytes.clear();
    _picture->setPixmap(QPixmap());
    if (unavailable) {
        _picture->setText(toolLabel("attachment_expired"));
        return;
    }
    // Only this program's own files and the server's addresses are read.
    const QString cached = media_viewer::scalarText(item, "cachedfile");
    const QString thumb = media_viewer::scalarText(item, video ? "thumb_w256" : "thumb_w256");
    const QString source = video ? thumb : file;
    // Reading and decoding a picture of up to 64 MiB runs off the UI thread;
    // the result shows only while the same item is still the one on screen.
    const auto show = [this, video](QString path, QByteArray bytes) {
        const QString wanted = _shownFile;
        const QSize size = _picture->size();
        QtConcurrent::run(media_viewer_tool_detail::decodeForView, path, bytes, size)
            .then(this, [this, video, wanted](media_viewer_tool_detail::Decoded d) {
                if (wanted != _shownFile) return;
                if (d.image.isNull()) {
                    _picture->setText(video ? QString() : _shownFile);
                    return;
                }
                if (!video) _shownBytes = d.bytes;
                _picture->setPixmap(QPixmap::fromImage(d.image));
                _editShare->setVisible(!video && _state->showFileMenu());
            });
    };
    // A cached picture, or a video thumbnail, this program wrote itself.
    const QString local = video ? thumb : cached;
    if (media_staging::isProgramFile(local)) {
        const QFileInfo info(local);
        if (info.isFile() && info.size() <= media_staging::kMaxStagedBytes) {
            show(local, QByteArray());
            return;
        }
    }
    if (!media_staging::isServerUrl(source)) {
        _picture->setText(media_viewer::scalarText(item, "filename").isEmpty() ? file : media_viewer::scalarText(item, "filename"));
        return;
    }
    QNetworkReply* reply = _network->get(QNetworkRequest(QUrl(source)));
    const QString wanted = file;
    connect(reply, &QNetworkReply::finished, this, [this, reply, wanted, show] {
        reply->deleteLater();
        if (wanted != _shownFile) return;
        if (reply->error() != QNetworkReply::NoError) {
            _picture->setText(toolLabel("attachment_expired"));
            return;
        }
        show(QString(), reply->read(media_staging::kMaxStagedBytes));
    });
}

QCoro::Task<void> MediaViewerTool::playVideo(Json item) {
    const QString url = media_viewer::scalarText(item, "file");
    if (!media_staging::isServerUrl(url)) co_return;
    QPointer<MediaViewerTool> self(this);
    QString name;
    if (item.contains("infomation") && item["infomation"].is_object())
        name = media_viewer::scalarText(item["infomation"], "filename");
    if (name.isEmpty()) name = QUrl(url).fileName();
    if (name.isEmpty()) name = QStringLiteral("video.mp4");
    bool opened = false;
    try {
        QCoro::Task<std::optional<transfer_helper::QaivFileData>> fetching = transfer_helper::downloadAndSaveFile_with_Caching2(this, url, name);
        const std::optional<transfer_helper::QaivFileData> fetched = co_await std::move(fetching);
        if (!self || !self->_state->isOpen() || !fetched) co_return;
        QCoro::Task<void> opening = korv::FileLauncher::instance().open(fetched->file);
        co_await std::move(opening);
        opened = true;
    } catch (const std::exception& e) {
        qaivDebugMEDIA(QStringLiteral("video_open_failed ") + QString::fromUtf8(e.what()));
    }
    if (opened || !self || !self->_state->isOpen()) co_return;
    QCoro::Task<void> alerting = lib_korv_ui::showKorvAdaptiveAlert(self, QString(), toolLabel("media_external_open_failed"));
    co_await std::move(alerting);
}

QCoro::Task<bool> MediaViewerTool::editAndShare(Json item) {
    const QString id = media_viewer::scalarText(item, "id");
    const QByteArray bytes = _shownBytes;
    const QString folder = media_staging::folder();
    if (bytes.isEmpty() || folder.isEmpty() || !_state->allows(item)) co_return false;
    // The shown picture goes to a private file (0600, removed with this task) for the editor.
    const bool png = bytes.startsWith("\x89PNG");
    auto source = std::make_shared<QTemporaryFile>(folder + QStringLiteral("/korv-media-source-XXXXXX") +
                                                   (png ? QStringLiteral(".png") : QStringLiteral(".jpg")));
    if (!source->open() || source->write(bytes) != bytes.size() || !source->flush()) co_return false;
    source->close();
    QPointer<MediaViewerTool> self(this);
    std::function<bool()> stillHere = [self, id] {
        if (!self || !self->_state->isOpen()) return false;
        const QList<Json>& list = self->_state->displayed();
        return self->_index < list.size() && media_viewer::scalarText(list[self->_index], "id") == id;
    };
    QCoro::Task<std::optional<QString>> editing = editKorvPhoto(this, source->fileName(), std::nullopt, stillHere);
    const std::optional<QString> edited = co_await std::move(editing);
    if (!edited) co_return false;
    // The owner takes JPEG copies only.
    QString jpeg = *edited;
    if (!jpeg.endsWith(QLatin1String(".jpg"), Qt::CaseInsensitive)) {
        jpeg = QFileInfo(*edited).absolutePath() + QStringLiteral("/edited.jpg");
        const QImage image(*edited);
        const bool converted = !image.isNull() && image.save(jpeg, "JPEG", 92);
        media_staging::removeEditedPhoto(*edited);
        if (!converted) co_return false;
    }
    bool shared = false;
    if (self && stillHere()) {
        QCoro::Task<bool> sharing = self->_state->shareFiles({Json{{"path", jpeg.toStdString()}}}, item);
        shared = co_await std::move(sharing);
    }
    // The owner works on its own staged copy: the edited file has been used.
    media_staging::removeEditedPhoto(jpeg);
    co_return shared;
}

QWidget* buildMediaViewerTool(const AuxiliaryWindowSpec& spec) {
    if (!spec.payload.is_object() || !spec.payload.contains("bridgeTicket") || !spec.payload["bridgeTicket"].is_string())
        throw AuxiliaryFormatError("missing_media_ticket");
    return new MediaViewerTool(spec);
}
