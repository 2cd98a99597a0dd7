#pragma once
// The media viewer window: a separate process that holds no data of its own.
// It pages the media list from the owner window, follows the owner's pushes,
// polls the owner's status, and asks the owner for permission and for every
// action on an item.
#include <memory>
#include <optional>

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "common/korv_json.h"
#include "platform/async.h"
#include "services/media_viewer/media_viewer_collection.h"
#include "services/multi_window/auxiliary_window.h"
#include "services/multi_window/window_bridge.h"

class QLabel;
class QNetworkAccessManager;
class QPushButton;
class QStackedWidget;
class QTimer;
class QToolButton;

// The window's state: the collection, the requests to the owner, the flags.
class MediaViewerToolState : public QObject {
    Q_OBJECT
public:
    MediaViewerToolState(QString bridgeTicket, std::optional<QString> initialId, QObject* parent = nullptr);
    ~MediaViewerToolState() override;

    void start();
    QCoro::Task<void> fullLoad();
    QCoro::Task<void> pollStatus();
    void close();

    // ---- the tool host of the viewer screen
    bool allows(const korv::Json& item) const;
    QCoro::Task<bool> authorize(korv::Json item);
    QCoro::Task<bool> shareItem(korv::Json item);
    QCoro::Task<bool> shareFiles(QList<korv::Json> files, korv::Json item);
    QCoro::Task<void> showInformation(korv::Json item);
    QCoro::Task<bool> jumpTo(QString msgcode);
    void pageChanged(int index);

    MediaViewerCollection& collection() { return _collection; }
    const QList<korv::Json>& displayed() const { return _displayed; }
    std::optional<QString> statusText() const { return _statusText; }
    bool showFileMenu() const { return _showFileMenu; }
    bool canJump() const { return _canJump; }
    bool canInspect() const { return _canInspect; }
    bool loading() const { return _loading; }
    bool isOpen() const { return _open; }
    int statusFailures() const { return _statusFailures; }
    std::optional<QString> pendingFocus() const { return _pendingFocus; }

    // How the window closes itself; the default asks the window service.
    std::function<void()> closeWindow;

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<BridgeResult> callOwner(QString action, korv::Json data);
    QCoro::Task<bool> runAction(QString operation, korv::Json data);
    void applyPendingFocus(bool settle);
    void onDiff(const korv::Json& data);
    void settleAll();
    bool usable() const { return _open && !_collection.revoked(); }

    QString _ticket;
    std::optional<QString> _initialId;
    MediaViewerCollection _collection;
    QList<korv::Json> _displayed;
    QTimer* _statusTimer = nullptr;
    bool _loading = false;
    bool _reloadAgain = false;
    bool _showFileMenu = false;
    bool _canJump = false;
    bool _canInspect = false;
    bool _checking = false;
    int _statusFailures = 0;
    std::optional<QString> _statusText;
    std::optional<QString> _pendingFocus;
    QHash<QString, std::shared_ptr<korv::Completer<bool>>> _pendingResults;
    QList<QPair<QString, WindowBridge::PushHandler>> _pushHandlers;
    bool _open = true;
    bool _started = false;
};

// The window's view over its state.
class MediaViewerTool : public QWidget {
    Q_OBJECT
public:
    explicit MediaViewerTool(const AuxiliaryWindowSpec& spec, QWidget* parent = nullptr);
    MediaViewerToolState* state() const { return _state; }
    const AuxiliaryWindowSpec& spec() const { return _spec; }
    // A video: downloads it through the file cache and opens it with the
    // system's player.
    QCoro::Task<void> playVideo(korv::Json item);
    // An image: opens the photo editor on it over this window and shares the
    // edited copy through the owner; the edited file goes afterwards.
    QCoro::Task<bool> editAndShare(korv::Json item);

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void redraw();
    void showCurrent();
    void step(int delta);
    AuxiliaryWindowSpec _spec;
    MediaViewerToolState* _state;
    QStackedWidget* _pages = nullptr;
    QLabel* _emptyText = nullptr;
    QWidget* _emptyActions = nullptr;
    QWidget* _spinner = nullptr;
    QLabel* _picture = nullptr;
    QLabel* _counter = nullptr;
    QWidget* _notice = nullptr;
    QToolButton* _retryNotice = nullptr;
    QToolButton* _share = nullptr;
    QToolButton* _jump = nullptr;
    QToolButton* _info = nullptr;
    QToolButton* _editShare = nullptr;
    QToolButton* _play = nullptr;
    QByteArray _shownBytes;
    QToolButton* _prev = nullptr;
    QToolButton* _next = nullptr;
    QNetworkAccessManager* _network = nullptr;
    QString _shownFile;
    int _index = 0;
};

// The tool kind "media_viewer"; throws AuxiliaryFormatError("missing_media_ticket").
QWidget* buildMediaViewerTool(const AuxiliaryWindowSpec& spec);
