#pragma once
// The photo editor: crop and turn a photo before it is sent or stored. One
// edit at a time per window; the editor covers the window that asked for it
// and hands back a new file (the input is never changed). Image work runs on
// workers through the window's serial job queue.
#include <functional>
#include <optional>
#include <stdexcept>

#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "platform/async.h"
#include "services/media_viewer/photo_crop_geometry.h"
#include "services/media_viewer/photo_edit_image_jobs.h"

class QLabel;
class QProgressBar;
class QPushButton;

enum class KorvPhotoEditStatus { confirmed, cancelled, busy, failed };
QString photoEditStatusName(KorvPhotoEditStatus status);

struct KorvPhotoEditResult {
    KorvPhotoEditStatus status = KorvPhotoEditStatus::cancelled;
    std::optional<QString> file;
    std::optional<QString> code;
};

// A platform error that carries a code ("PHOTO_EDIT_UNSUPPORTED", "CANCELED", ...).
class PhotoEditCodedError : public std::runtime_error {
public:
    explicit PhotoEditCodedError(QString code) : std::runtime_error(code.toStdString()), _code(std::move(code)) {}
    const QString& code() const { return _code; }

private:
    QString _code;
};

bool isPhotoEditCancellation(const QString& code);
// The message key shown for a failed edit.
QString photoEditFailureKey(const std::optional<QString>& code);

class KorvPhotoEditCoordinator {
public:
    using Source = std::function<QCoro::Task<std::optional<QString>>()>;
    using Editor = std::function<QCoro::Task<std::optional<QString>>(QString file)>;
    static KorvPhotoEditCoordinator& instance();
    QCoro::Task<KorvPhotoEditResult> run(Editor editor, std::function<bool()> stillWanted, Source source);
    bool busy() const { return _busy; }

private:
    bool _busy = false;
};

// The edited file's path, or none (cancelled, busy, failed: a failure shows its message).
QCoro::Task<std::optional<QString>> editKorvPhoto(QWidget* context, QString path, std::optional<QString> confirmLabel,
                                                  std::function<bool()> isCurrent);
QCoro::Task<std::optional<QString>> pickAndEditKorvPhoto(QWidget* context, std::function<bool()> isCurrent);
// Shows the editor page over the context's window; raises an error outcome.
QCoro::Task<std::optional<QString>> showKorvPhotoEditor(QWidget* context, QString path,
                                                        std::optional<QString> confirmLabel,
                                                        std::function<bool()> isCurrent);
// Removes every edited file this program wrote (logout, exit).
void removeEditedPhotos();

// The pill-shaped action button of the editor and a few other screens.
enum class KorvPhotoActionStyle { primary, secondary, quiet };
class KorvPhotoActionButton : public QWidget {
    Q_OBJECT
public:
    struct Config {
        QString label;
        bool enabled = true;
        QString icon;
        bool selected = false;
        bool compact = false;
        KorvPhotoActionStyle style = KorvPhotoActionStyle::primary;
        double height = 44;
    };
    explicit KorvPhotoActionButton(Config config, QWidget* parent = nullptr);
    void setConfig(Config config);
    const Config& config() const { return _config; }
    QSize sizeHint() const override;

Q_SIGNALS:
    void pressed();

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    Config _config;
};

// The crop canvas: the preview, the scrim outside the crop, the frame,
// its grips, and the drags that move and resize it.
class PhotoCropCanvas : public QWidget {
    Q_OBJECT
public:
    explicit PhotoCropCanvas(QWidget* parent = nullptr);
    void setPhoto(const QImage& preview, int quarterTurns, PhotoSize rotated);
    void setCrop(const PhotoRect& crop) {
        _crop = crop;
        update();
    }
    void setCropRatio(std::optional<double> cropSpaceRatio) { _ratio = cropSpaceRatio; }
    void setEnabledEditing(bool enabled) { _enabled = enabled; }
    PhotoRect crop() const { return _crop; }
    PhotoRect photoRect() const;
    PhotoRect frameRect() const;

Q_SIGNALS:
    void cropChanged(PhotoRect crop);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    QImage _preview;
    int _turns = 0;
    PhotoSize _rotated;
    PhotoRect _crop{0, 0, 1, 1};
    std::optional<double> _ratio;
    std::optional<PhotoCropDragTarget> _target;
    QPointF _last;
    bool _dragging = false;
    bool _enabled = false;
};

// The editor page's state and view.
class KorvPhotoEditorPage : public QWidget {
    Q_OBJECT
public:
    KorvPhotoEditorPage(QString path, std::optional<QString> confirmLabel, std::function<bool()> isCurrent,
                        QWidget* parent);
    // A page torn down with its window ends the edit as cancelled, so the
    // window's one edit does not stay open for good.
    ~KorvPhotoEditorPage() override {
        stopWatchingCover();
        if (!done->isCompleted()) done->complete(std::nullopt);
    }
    void load();
    void selectPreset(CropPreset preset);
    void rotate();
    void reset();
    QCoro::Task<void> confirm();
    void cancel() { close(std::nullopt, nullptr); }
    // No other page or modal dialog over the editor.
    bool onTop() const;
    bool pendingClose() const { return _pendingClose; }
    bool hasPendingFailure() const { return _pendingFailure != nullptr; }

    std::shared_ptr<const photo_edit::PreparedPhoto> photo() const { return _photo; }
    PhotoRect crop() const { return _canvas ? _canvas->crop() : PhotoRect{}; }
    int quarterTurns() const { return _turns; }
    CropPreset preset() const { return _preset; }
    bool busy() const { return _busy; }
    PhotoSize rotatedSize() const;
    std::optional<double> pixelAspectRatio() const;

    // The outcome when the page closed: a file, an error, or nothing (cancel).
    struct Outcome {
        std::optional<QString> file;
        std::exception_ptr error;
    };
    std::shared_ptr<korv::Completer<std::optional<Outcome>>> done = korv::Completer<std::optional<Outcome>>::create();

protected:
    void resizeEvent(QResizeEvent*) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool owned() const;
    bool current() const { return owned() && onTop(); }
    void deferUntilOnTop();
    void stopWatchingCover();
    void carryOutPending();
    void fail(std::exception_ptr error);
    void close(std::optional<QString> file, std::exception_ptr error);
    void refreshControls();
    void applyPresetCrop();

    QString _path;
    std::function<bool()> _isCurrent;
    std::shared_ptr<const photo_edit::PreparedPhoto> _photo;
    int _turns = 0;
    CropPreset _preset = CropPreset::free;
    bool _busy = false;
    bool _closed = false;
    // A close or failure that waits while another page or dialog covers the editor.
    bool _pendingClose = false;
    std::exception_ptr _pendingFailure;
    bool _watchingCover = false;
    bool _recheckPosted = false;
    PhotoCropCanvas* _canvas = nullptr;
    QLabel* _loading = nullptr;
    QLabel* _hint = nullptr;
    QProgressBar* _progress = nullptr;
    QList<QPair<CropPreset, KorvPhotoActionButton*>> _presetButtons;
    KorvPhotoActionButton* _confirm = nullptr;
    KorvPhotoActionButton* _rotate = nullptr;
    KorvPhotoActionButton* _reset = nullptr;
};
