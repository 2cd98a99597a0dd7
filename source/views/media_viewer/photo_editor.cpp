#include "views/media_viewer/photo_editor.h"

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <utility>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QScrollArea>
#include <QTimer>
#include <QTransform>
#include <QVBoxLayout>

#include "common/debug_log.h"
#include "common/image_layout.h"
#include "lib_data/localization/korv_localization.h"
#include "library_widgets/foundation/korv_icons.h"
#include "library_widgets/foundation/korv_theme.h"
#include "library_widgets/progress/korv_progress_hud.h"
#include "services/media_viewer/media_staging.h"

namespace {

QString editorLabel(const char* key) { return korv_localization::getLocalizedLabel(QLatin1String(key)); }

constexpr double kCanvasInset = 28;
constexpr double kHandleZone = 44;

// Every edited file lives in a private folder of its own under the staging folder.
QString writeEditedPhoto(const QByteArray& bytes, bool png) {
    const QString base = media_staging::folder();
    if (base.isEmpty()) throw std::runtime_error("photo_edit_folder_unavailable");
    QByteArray pattern = QFile::encodeName(base + QStringLiteral("/korv-photo-edit-XXXXXX"));
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("photo_edit_folder_unavailable");
    const QString path = QFile::decodeName(pattern) + (png ? QStringLiteral("/edited.png") : QStringLiteral("/edited.jpg"));
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) throw std::runtime_error("photo_edit_write_failed");
    QFile out;
    if (!out.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw std::runtime_error("photo_edit_write_failed");
    }
    const bool written = out.write(bytes) == bytes.size() && out.flush();
    out.close();
    if (!written) throw std::runtime_error("photo_edit_write_failed");
    return path;
}

QPointer<QWidget>& openEditorPage() {
    static QPointer<QWidget> page;
    return page;
}

}  // namespace

QString photoEditStatusName(KorvPhotoEditStatus status) {
    static const char* const names[] = {"confirmed", "cancelled", "busy", "failed"};
    return QString::fromLatin1(names[static_cast<int>(status)]);
}

bool isPhotoEditCancellation(const QString& code) {
    return code == QLatin1String("CANCELED") || code == QLatin1String("CANCELLED") ||
           code == QLatin1String("cancelled") || code == QLatin1String("canceled");
}

QString photoEditFailureKey(const std::optional<QString>& code) {
    const QString c = code.value_or(QString());
    if (c == QLatin1String("PHOTO_EDIT_UNSUPPORTED")) return QStringLiteral("photo_edit_unavailable");
    if (c == QLatin1String("ALBUM_PERMISSION_DENIED") || c.startsWith(QLatin1String("photo_access_")))
        return QStringLiteral("no_album_permission");
    if (c == QLatin1String("CAMERA_PERMISSION_DENIED") || c.startsWith(QLatin1String("camera_access_")))
        return QStringLiteral("no_camera_permission");
    return QStringLiteral("common_error_try_again");
}

void removeEditedPhotos() {
    const QString base = media_staging::folder();
    if (base.isEmpty()) return;
    const QStringList dirs = QDir(base).entryList({QStringLiteral("korv-photo-edit-*")}, QDir::Dirs | QDir::NoSymLinks);
    for (const QString& d : dirs) QDir(base + QLatin1Char('/') + d).removeRecursively();
}

// ---- coordinator --------------------------------------------------------------

KorvPhotoEditCoordinator& KorvPhotoEditCoordinator::instance() {
    static KorvPhotoEditCoordinator coordinator;
    return coordinator;
}

QCoro::Task<KorvPhotoEditResult> KorvPhotoEditCoordinator::run(Editor editor, std::function<bool()> stillWanted,
                                                                Source source) {
    if (_busy) co_return KorvPhotoEditResult{KorvPhotoEditStatus::busy, std::nullopt, std::nullopt};
    if (!stillWanted()) co_return KorvPhotoEditResult{KorvPhotoEditStatus::cancelled, std::nullopt, std::nullopt};
    _busy = true;
    struct Release {
        bool* flag;
        ~Release() { *flag = false; }
    } release{&_busy};
    KorvPhotoEditResult result;
    try {
        QCoro::Task<std::optional<QString>> picking = source();
        const std::optional<QString> file = co_await std::move(picking);
        if (!file || !stillWanted()) co_return result;
        QCoro::Task<std::optional<QString>> editing = editor(*file);
        const std::optional<QString> edited = co_await std::move(editing);
        if (!edited) co_return result;
        // An edited file that nobody will use goes at once.
        if (!stillWanted()) {
            media_staging::removeEditedPhoto(*edited);
            co_return result;
        }
        const QFileInfo info(*edited);
        if (*edited == *file || !info.exists() || info.size() == 0) {
            if (*edited != *file) media_staging::removeEditedPhoto(*edited);
            result.status = KorvPhotoEditStatus::failed;
            co_return result;
        }
        if (!stillWanted()) {
            media_staging::removeEditedPhoto(*edited);
            co_return result;
        }
        result.status = KorvPhotoEditStatus::confirmed;
        result.file = *edited;
    } catch (const PhotoEditCodedError& e) {
        result.code = e.code();
        result.status = !isPhotoEditCancellation(e.code()) && stillWanted() ? KorvPhotoEditStatus::failed
                                                                           : KorvPhotoEditStatus::cancelled;
    } catch (...) {
        result.status = stillWanted() ? KorvPhotoEditStatus::failed : KorvPhotoEditStatus::cancelled;
    }
    co_return result;
}

namespace {

QCoro::Task<std::optional<QString>> runPhotoEdit(QWidget* context, std::optional<QString> confirmLabel,
                                                 std::function<bool()> isCurrent, KorvPhotoEditCoordinator::Source source) {
    QPointer<QWidget> caller(context);
    const auto wanted = [caller, isCurrent] { return caller && caller->isVisible() && (!isCurrent || isCurrent()); };
    KorvPhotoEditCoordinator::Editor editor = [caller, confirmLabel, wanted](QString file) -> QCoro::Task<std::optional<QString>> {
        if (!wanted()) co_return std::nullopt;
        QCoro::Task<std::optional<QString>> showing = showKorvPhotoEditor(caller, file, confirmLabel, wanted);
        co_return co_await std::move(showing);
    };
    QCoro::Task<KorvPhotoEditResult> running = KorvPhotoEditCoordinator::instance().run(editor, wanted, source);
    const KorvPhotoEditResult result = co_await std::move(running);
    qaivDebugPHOTOEDIT(QStringLiteral("편집 결과: ") + photoEditStatusName(result.status));
    if (!wanted()) {
        if (result.file) media_staging::removeEditedPhoto(*result.file);
        co_return std::nullopt;
    }
    if (result.status == KorvPhotoEditStatus::failed) {
        lib_korv_ui::KorvProgressHandle hud = lib_korv_ui::KorvProgress::start(editorLabel("photo_edit_title"));
        hud.fail(korv_localization::getLocalizedLabel(photoEditFailureKey(result.code)));
    }
    if (result.status == KorvPhotoEditStatus::confirmed) co_return result.file;
    co_return std::nullopt;
}

}  // namespace

QCoro::Task<std::optional<QString>> editKorvPhoto(QWidget* context, QString path, std::optional<QString> confirmLabel,
                                                  std::function<bool()> isCurrent) {
    KorvPhotoEditCoordinator::Source source = [path]() -> QCoro::Task<std::optional<QString>> { co_return path; };
    QCoro::Task<std::optional<QString>> running = runPhotoEdit(context, confirmLabel, isCurrent, source);
    co_return co_await std::move(running);
}

QCoro::Task<std::optional<QString>> pickAndEditKorvPhoto(QWidget* context, std::function<bool()> isCurrent) {
    KorvPhotoEditCoordinator::Source source = [] { return desktop_imagePicker(); };
    QCoro::Task<std::optional<QString>> running = runPhotoEdit(context, std::nullopt, isCurrent, source);
    co_return co_await std::move(running);
}

QCoro::Task<std::optional<QString>> showKorvPhotoEditor(QWidget* context, QString path,
                                                        std::optional<QString> confirmLabel,
                                                        std::function<bool()> isCurrent) {
    QPointer<QWidget> caller(context);
    if (!caller || (isCurrent && !isCurrent())) co_return std::nullopt;
    auto* page = new KorvPhotoEditorPage(path, confirmLabel, isCurrent, caller->window());
    openEditorPage() = page;
    page->setGeometry(caller->window()->rect());
    page->show();
    page->raise();
    page->setFocus();
    page->load();
    auto done = page->done;
    QCoro::Task<std::optional<KorvPhotoEditorPage::Outcome>> waiting = done->wait();
    const std::optional<KorvPhotoEditorPage::Outcome> outcome = co_await std::move(waiting);
    if (!caller || (isCurrent && !isCurrent()) || !outcome) {
        if (outcome && outcome->file) media_staging::removeEditedPhoto(*outcome->file);
        co_return std::nullopt;
    }
    if (outcome->error) std::rethrow_exception(outcome->error);
    co_return outcome->file;
}

// ---- action button --------------------------------------------------------------

KorvPhotoActionButton::KorvPhotoActionButton(Config config, QWidget* parent) : QWidget(parent), _config(std::move(config)) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(_config.label);
    setFixedHeight(static_cast<int>(_config.height));
}

void KorvPhotoActionButton::setConfig(Config config) {
    _config = std::move(config);
    setAccessibleName(_config.label);
    setFixedHeight(static_cast<int>(_config.height));
    updateGeometry();
    update();
}

QSize KorvPhotoActionButton::sizeHint() const {
    QFont f = font();
    f.setPixelSize(_config.compact ? 12 : 14);
    const int inset = _config.compact ? 12 : 16;
    const int icon = (_config.selected || !_config.icon.isEmpty()) ? 20 : 0;
    return {QFontMetrics(f).horizontalAdvance(_config.label) + 2 * inset + icon + 8, static_cast<int>(_config.height)};
}

void KorvPhotoActionButton::paintEvent(QPaintEvent*) {
    const auto& theme = lib_korv_ui::KorvTheme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(_config.enabled ? 1.0 : 0.45);
    const QRectF inner = QRectF(rect()).adjusted(1, 4, -1, -4);
    QColor fill = theme.primary;
    QColor text = theme.onPrimary;
    if (_config.style != KorvPhotoActionStyle::primary) {
        fill = theme.surface;
        text = theme.onSurface;
    }
    if (_config.selected && _config.style == KorvPhotoActionStyle::primary) fill = fill.darker(120);
    p.setPen(_config.style == KorvPhotoActionStyle::secondary ? QPen(theme.divider, 1) : Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(inner, std::min(128.0, inner.height() / 2), std::min(128.0, inner.height() / 2));
    if (hasFocus()) {
        p.setPen(QPen(theme.divider, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(inner.adjusted(-1, -1, 1, 1), inner.height() / 2, inner.height() / 2);
    }
    QFont f = font();
    f.setPixelSize(_config.compact ? 12 : 14);
    p.setFont(f);
    p.setPen(text);
    // A row of the icon (a check mark when selected), a 3-pixel gap and the label.
    const QString icon = _config.selected ? QStringLiteral("check") : _config.icon;
    const double iconSize = icon.isEmpty() ? 0 : f.pixelSize() + 4;
    const double gap = icon.isEmpty() || _config.label.isEmpty() ? 0 : 3;
    const QFontMetricsF metrics(f);
    const double textWidth = std::min(metrics.horizontalAdvance(_config.label), inner.width() - iconSize - gap - 8);
    const double left = inner.center().x() - (iconSize + gap + textWidth) / 2;
    if (!icon.isEmpty())
        lib_korv_ui::paintMaterialIcon(p, QRectF(left, inner.center().y() - iconSize / 2, iconSize, iconSize), icon, text,
                                       iconSize);
    const QRectF textRect(left + iconSize + gap, inner.top(), std::max(0.0, textWidth), inner.height());
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
               metrics.elidedText(_config.label, Qt::ElideRight, textRect.width() + 1));
}

void KorvPhotoActionButton::mouseReleaseEvent(QMouseEvent* event) {
    if (_config.enabled && rect().contains(event->position().toPoint())) Q_EMIT pressed();
}

void KorvPhotoActionButton::keyPressEvent(QKeyEvent* event) {
    if (_config.enabled && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)) {
        Q_EMIT pressed();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---- canvas ---------------------------------------------------------------------

PhotoCropCanvas::PhotoCropCanvas(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("photo-edit-canvas"));
    setAccessibleName(editorLabel("photo_crop"));
    setMouseTracking(true);
    setMinimumSize(120, 120);
}

void PhotoCropCanvas::setPhoto(const QImage& preview, int quarterTurns, PhotoSize rotated) {
    _preview = preview;
    _turns = quarterTurns;
    _rotated = rotated;
    update();
}

PhotoRect PhotoCropCanvas::photoRect() const {
    const PhotoSize available{std::max(0.0, width() - 2 * kCanvasInset), std::max(0.0, height() - 2 * kCanvasInset)};
    PhotoRect r = fitPhotoInside(available, _rotated);
    if (r.width() <= 0) return {};
    return {r.left + kCanvasInset, r.top + kCanvasInset, r.right + kCanvasInset, r.bottom + kCanvasInset};
}

PhotoRect PhotoCropCanvas::frameRect() const {
    const PhotoRect p = photoRect();
    return {p.left + _crop.left * p.width(), p.top + _crop.top * p.height(), p.left + _crop.right * p.width(),
            p.top + _crop.bottom * p.height()};
}

void PhotoCropCanvas::paintEvent(QPaintEvent*) {
    const PhotoRect pr = photoRect();
    if (pr.width() <= 0 || _preview.isNull()) return;
    const auto& theme = lib_korv_ui::KorvTheme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF photo(pr.left, pr.top, pr.width(), pr.height());
    const QImage turned = _turns ? _preview.transformed(QTransform().rotate(90.0 * _turns)) : _preview;
    p.drawImage(photo, turned);
    const PhotoRect fr = frameRect();
    const QRectF frame(fr.left, fr.top, fr.width(), fr.height());
    QColor scrim = Qt::black;
    scrim.setAlphaF(0.55);
    QPainterPath outside;
    outside.setFillRule(Qt::OddEvenFill);
    outside.addRect(photo);
    outside.addRect(frame);
    p.fillPath(outside, scrim);
    const QColor line = theme.onSurfaceVariant.isValid() ? theme.onSurfaceVariant : theme.onSurface;
    p.setPen(QPen(line, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(frame);
    p.setPen(QPen(line, 4, Qt::SolidLine, Qt::RoundCap));
    if (frame.height() > kHandleZone) {
        const double half = std::min((frame.height() - kHandleZone) / 2, 10.0);
        const double cy = frame.center().y();
        p.drawLine(QPointF(frame.left(), cy - half), QPointF(frame.left(), cy + half));
        p.drawLine(QPointF(frame.right(), cy - half), QPointF(frame.right(), cy + half));
    }
    if (frame.width() > kHandleZone) {
        const double half = std::min((frame.width() - kHandleZone) / 2, 10.0);
        const double cx = frame.center().x();
        p.drawLine(QPointF(cx - half, frame.top()), QPointF(cx + half, frame.top()));
        p.drawLine(QPointF(cx - half, frame.bottom()), QPointF(cx + half, frame.bottom()));
    }
    p.setPen(QPen(theme.surface, 2));
    p.setBrush(line);
    for (const QPointF& c : {frame.topLeft(), frame.topRight(), frame.bottomLeft(), frame.bottomRight()})
        p.drawEllipse(c, 7, 7);
}

void PhotoCropCanvas::mousePressEvent(QMouseEvent* event) {
    if (!_enabled || _preview.isNull()) return;
    _last = event->position();
    _target = photoCropDragTarget(frameRect(), _last.x(), _last.y());
    _dragging = true;
}

void PhotoCropCanvas::mouseMoveEvent(QMouseEvent* event) {
    if (!_dragging) {
        const auto t = photoCropDragTarget(frameRect(), event->position().x(), event->position().y());
        Qt::CursorShape shape = Qt::ArrowCursor;
        if (t && t->isMove()) shape = Qt::SizeAllCursor;
        if (t && t->edge) shape = (*t->edge == PhotoCropEdge::left || *t->edge == PhotoCropEdge::right) ? Qt::SizeHorCursor : Qt::SizeVerCursor;
        if (t && t->corner)
            shape = (*t->corner == PhotoCropCorner::topLeft || *t->corner == PhotoCropCorner::bottomRight) ? Qt::SizeFDiagCursor
                                                                                                           : Qt::SizeBDiagCursor;
        setCursor(shape);
        return;
    }
    if (!_enabled || !_target) return;
    const PhotoRect pr = photoRect();
    if (pr.width() <= 0) return;
    const QPointF move = event->position() - _last;
    _last = event->position();
    const PhotoVector delta{move.x() / pr.width(), move.y() / pr.height()};
    if (_target->isMove()) {
        _crop = movePhotoCrop(_crop, delta);
    } else if (_target->edge) {
        _crop = resizePhotoCropEdge(_crop, *_target->edge, delta, _ratio);
    } else {
        _crop = resizePhotoCrop(_crop, *_target->corner, delta, _ratio);
    }
    update();
    Q_EMIT cropChanged(_crop);
}

void PhotoCropCanvas::mouseReleaseEvent(QMouseEvent*) { _dragging = false; }

// ---- page -----------------------------------------------------------------------

KorvPhotoEditorPage::KorvPhotoEditorPage(QString path, std::optional<QString> confirmLabel, std::function<bool()> isCurrent,
                                         QWidget* parent)
    : QWidget(parent), _path(std::move(path)), _isCurrent(std::move(isCurrent)) {
    setObjectName(QStringLiteral("photo-edit-page"));
    setAutoFillBackground(true);
    const auto& theme = lib_korv_ui::KorvTheme::current();
    QPalette pal = palette();
    pal.setColor(QPalette::Window, theme.scaffoldBackground);
    pal.setColor(QPalette::WindowText, theme.onSurface);
    setPalette(pal);
    setFocusPolicy(Qt::StrongFocus);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto* bar = new QWidget(this);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 4, 8, 4);
    auto* close = new KorvPhotoActionButton({.label = QString(), .icon = QStringLiteral("close"), .compact = true,
                                             .style = KorvPhotoActionStyle::quiet, .height = 44}, bar);
    close->setObjectName(QStringLiteral("photo-edit-close"));
    close->setAccessibleName(korv_localization::getLocalizedLabel(QStringLiteral("leave")));
    close->setToolTip(close->accessibleName());
    close->setFixedWidth(44);
    auto* title = new QLabel(editorLabel("photo_edit_title"), bar);
    QFont tf = title->font();
    tf.setBold(true);
    tf.setPixelSize(17);
    title->setFont(tf);
    title->setAlignment(Qt::AlignCenter);
    _confirm = new KorvPhotoActionButton({.label = confirmLabel.value_or(editorLabel("complete")), .compact = true,
                                          .style = KorvPhotoActionStyle::primary, .height = 44}, bar);
    _confirm->setObjectName(QStringLiteral("photo-edit-confirm"));
    barRow->addWidget(close);
    barRow->addWidget(title, 1);
    barRow->addWidget(_confirm);
    root->addWidget(bar);
    connect(close, &KorvPhotoActionButton::pressed, this, [this] { cancel(); });
    connect(_confirm, &KorvPhotoActionButton::pressed, this, [this] { korv::runDetached(confirm(), "photo edit confirm"); });

    _loading = new QLabel(editorLabel("loading"), this);
    _loading->setAlignment(Qt::AlignCenter);
    root->addWidget(_loading, 1);
    _canvas = new PhotoCropCanvas(this);
    _canvas->hide();
    root->addWidget(_canvas, 1);
    _progress = new QProgressBar(this);
    _progress->setRange(0, 0);
    _progress->setTextVisible(false);
    _progress->setFixedHeight(4);
    _progress->hide();
    root->addWidget(_progress);

    auto* panel = new QWidget(this);
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(12, 8, 12, 12);
    _hint = new QLabel(editorLabel("photo_edit_hint"), panel);
    _hint->setAlignment(Qt::AlignCenter);
    _hint->setWordWrap(true);
    _hint->setMaximumHeight(QFontMetrics(_hint->font()).lineSpacing() * 2 + 2);
    panelLayout->addWidget(_hint);
    auto* scroller = new QScrollArea(panel);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setWidgetResizable(true);
    scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setFixedHeight(52);
    auto* presets = new QWidget(scroller);
    auto* presetRow = new QHBoxLayout(presets);
    presetRow->setContentsMargins(0, 0, 0, 0);
    for (CropPreset preset : photo_crop::kPresets) {
        QString label;
        if (preset == CropPreset::free) label = editorLabel("photo_crop_free");
        else if (preset == CropPreset::original) label = editorLabel("photo_crop_original");
        else {
            const auto r = *photo_crop::presetRatio(preset);
            label = QString::number(r.first) + QLatin1Char(':') + QString::number(r.second);
        }
        auto* b = new KorvPhotoActionButton({.label = label, .compact = true, .height = 44}, presets);
        b->setObjectName(QStringLiteral("photo-edit-ratio-") + photo_crop::presetName(preset));
        presetRow->addWidget(b);
        _presetButtons.append({preset, b});
        connect(b, &KorvPhotoActionButton::pressed, this, [this, preset] { selectPreset(preset); });
    }
    presetRow->addStretch();
    scroller->setWidget(presets);
    panelLayout->addWidget(scroller);
    auto* actions = new QHBoxLayout;
    _rotate = new KorvPhotoActionButton({.label = editorLabel("photo_rotate_90"), .icon = QStringLiteral("rotate_right"), .height = 44}, panel);
    _rotate->setObjectName(QStringLiteral("photo-edit-rotate"));
    _reset = new KorvPhotoActionButton({.label = editorLabel("photo_reset"), .icon = QStringLiteral("restart_alt"), .height = 44}, panel);
    _reset->setObjectName(QStringLiteral("photo-edit-reset"));
    actions->addWidget(_rotate, 1);
    actions->addWidget(_reset, 1);
    panelLayout->addLayout(actions);
    root->addWidget(panel);
    connect(_rotate, &KorvPhotoActionButton::pressed, this, [this] { rotate(); });
    connect(_reset, &KorvPhotoActionButton::pressed, this, [this] { reset(); });
    connect(_canvas, &PhotoCropCanvas::cropChanged, this, [this](PhotoRect) { refreshControls(); });
    refreshControls();
}

bool KorvPhotoEditorPage::owned() const { return !_closed && isVisible() && (!_isCurrent || _isCurrent()); }

bool KorvPhotoEditorPage::onTop() const {
    // A modal dialog of the program over the editor, or a page the window
    // stacked above it, covers it.
    if (QWidget* modal = QApplication::activeModalWidget(); modal && !modal->isAncestorOf(this)) return false;
    const QWidget* parent = parentWidget();
    if (!parent) return true;
    const QObjectList& siblings = parent->children();
    for (qsizetype i = siblings.indexOf(const_cast<KorvPhotoEditorPage*>(this)) + 1; i < siblings.size(); ++i) {
        const auto* w = qobject_cast<const QWidget*>(siblings.at(i));
        if (w && !w->isWindow() && w->isVisible() && w->geometry().contains(geometry())) return false;
    }
    return true;
}

void KorvPhotoEditorPage::deferUntilOnTop() {
    if (_watchingCover) return;
    _watchingCover = true;
    qApp->installEventFilter(this);
}

bool KorvPhotoEditorPage::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Hide:
    case QEvent::Show:
    case QEvent::ChildRemoved:
    case QEvent::ZOrderChange:
    case QEvent::WindowActivate:
        // After the current frame, once whatever covered the editor is gone.
        if (!_recheckPosted) {
            _recheckPosted = true;
            QTimer::singleShot(0, this, [this] {
                _recheckPosted = false;
                carryOutPending();
            });
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void KorvPhotoEditorPage::carryOutPending() {
    if (_closed || !isVisible()) {
        stopWatchingCover();
        return;
    }
    if (!onTop() || (!_pendingClose && !_pendingFailure)) return;
    stopWatchingCover();
    if (_pendingClose) {
        _pendingClose = false;
        _pendingFailure = nullptr;
        close(std::nullopt, nullptr);
        return;
    }
    std::exception_ptr failure = std::exchange(_pendingFailure, nullptr);
    fail(failure);
}

void KorvPhotoEditorPage::stopWatchingCover() {
    if (!_watchingCover) return;
    _watchingCover = false;
    qApp->removeEventFilter(this);
}

PhotoSize KorvPhotoEditorPage::rotatedSize() const {
    if (!_photo) return {0, 0};
    if (_turns % 2) return {double(_photo->height), double(_photo->width)};
    return {double(_photo->width), double(_photo->height)};
}

std::optional<double> KorvPhotoEditorPage::pixelAspectRatio() const {
    if (_preset == CropPreset::free) return std::nullopt;
    const PhotoSize s = rotatedSize();
    if (_preset == CropPreset::original) {
        if (s.height <= 0) return std::nullopt;
        return s.width / s.height;
    }
    const auto r = *photo_crop::presetRatio(_preset);
    return double(r.first) / double(r.second);
}

void KorvPhotoEditorPage::load() {
    QPointer<KorvPhotoEditorPage> self(this);
    const QString path = _path;
    std::function<QCoro::Task<photo_edit::PreparedPhoto>()> job = [path]() {
        return photo_edit::preparePhotoInBackground({path});
    };
    std::function<bool()> wanted = [self] { return self && self->owned(); };
    auto run = [](QPointer<KorvPhotoEditorPage> page, std::function<QCoro::Task<photo_edit::PreparedPhoto>()> j,
                  std::function<bool()> w) -> QCoro::Task<void> {
        std::optional<photo_edit::PreparedPhoto> prepared;
        try {
            QCoro::Task<std::optional<photo_edit::PreparedPhoto>> queued = PhotoEditImageJobQueue::instance().run(j, w);
            prepared = co_await std::move(queued);
        } catch (...) {
            if (page) page->fail(std::current_exception());
            co_return;
        }
        if (!page) co_return;
        if (!prepared || !page->owned()) {
            page->close(std::nullopt, nullptr);
            co_return;
        }
        page->_photo = std::make_shared<const photo_edit::PreparedPhoto>(std::move(*prepared));
        page->_loading->hide();
        page->_canvas->show();
        page->applyPresetCrop();
    };
    korv::runDetached(run(self, job, wanted), "photo edit load");
}

void KorvPhotoEditorPage::applyPresetCrop() {
    PhotoRect crop{0, 0, 1, 1};
    const auto ratio = pixelAspectRatio();
    const PhotoSize rotated = rotatedSize();
    if (ratio && rotated.width > 0) crop = fitPhotoCropAspect(rotated, *ratio);
    if (_photo) {
        QImage preview = QImage::fromData(_photo->preview);
        _canvas->setPhoto(preview, _turns, rotated);
    }
    _canvas->setCrop(crop);
    _canvas->setCropRatio(ratio && rotated.width > 0 ? std::optional<double>(*ratio * rotated.height / rotated.width)
                                                     : std::nullopt);
    refreshControls();
}

void KorvPhotoEditorPage::selectPreset(CropPreset preset) {
    if (!_photo || _busy) return;
    _preset = preset;
    applyPresetCrop();
}

void KorvPhotoEditorPage::rotate() {
    if (!_photo || _busy) return;
    _turns = (_turns + 1) % 4;
    applyPresetCrop();
}

void KorvPhotoEditorPage::reset() {
    if (!_photo || _busy) return;
    _turns = 0;
    _preset = CropPreset::free;
    applyPresetCrop();
}

void KorvPhotoEditorPage::refreshControls() {
    const bool enabled = _photo && !_busy;
    for (auto& [preset, button] : _presetButtons) {
        auto c = button->config();
        c.enabled = enabled;
        c.selected = preset == _preset;
        button->setConfig(c);
    }
    for (KorvPhotoActionButton* b : {_confirm, _rotate, _reset}) {
        auto c = b->config();
        c.enabled = enabled;
        b->setConfig(c);
    }
    _canvas->setEnabledEditing(enabled);
    _progress->setVisible(_busy);
    _hint->setVisible(height() >= 400);
}

void KorvPhotoEditorPage::resizeEvent(QResizeEvent*) { _hint->setVisible(height() >= 400); }

void KorvPhotoEditorPage::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        cancel();
        return;
    }
    QWidget::keyPressEvent(event);
}

QCoro::Task<void> KorvPhotoEditorPage::confirm() {
    if (!current()) {
        close(std::nullopt, nullptr);
        co_return;
    }
    if (!_photo || _busy) co_return;
    _busy = true;
    refreshControls();
    QPointer<KorvPhotoEditorPage> self(this);
    const photo_edit::ExportPhoto request{_photo, _turns, _canvas->crop(), pixelAspectRatio()};
    const bool png = _photo->isPng;
    std::function<QCoro::Task<QByteArray>()> job = [request] { return photo_edit::encodePhotoInBackground(request); };
    std::function<bool()> wanted = [self] { return self && self->current(); };
    std::optional<QByteArray> bytes;
    try {
        QCoro::Task<std::optional<QByteArray>> queued = PhotoEditImageJobQueue::instance().run(job, wanted);
        bytes = co_await std::move(queued);
    } catch (...) {
        if (self) {
            self->_busy = false;
            self->fail(std::current_exception());
        }
        co_return;
    }
    if (!self) co_return;
    if (!bytes || !current()) {
        _busy = false;
        refreshControls();
        close(std::nullopt, nullptr);
        co_return;
    }
    try {
        const QString path = writeEditedPhoto(*bytes, png);
        if (!current()) {
            media_staging::removeEditedPhoto(path);
            _busy = false;
            refreshControls();
            close(std::nullopt, nullptr);
            co_return;
        }
        close(path, nullptr);
    } catch (...) {
        _busy = false;
        fail(std::current_exception());
    }
}

void KorvPhotoEditorPage::fail(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const PhotoFormatError&) {
        error = std::make_exception_ptr(PhotoEditCodedError(QStringLiteral("PHOTO_EDIT_UNSUPPORTED")));
    } catch (...) {
        qaivDebugPHOTOEDIT(QStringLiteral("edit failed"));
    }
    if (_closed || !isVisible()) return;
    if (!onTop()) {
        // Reported once the page or dialog over the editor has gone.
        _pendingFailure = error;
        deferUntilOnTop();
        return;
    }
    close(std::nullopt, (!_isCurrent || _isCurrent()) ? error : nullptr);
}

void KorvPhotoEditorPage::close(std::optional<QString> file, std::exception_ptr error) {
    if (_closed) return;
    if (!onTop()) {
        // Covered: close once on top again, without the outcome; an edited
        // file that will not be handed back goes now.
        if (file) media_staging::removeEditedPhoto(*file);
        _pendingClose = true;
        deferUntilOnTop();
        return;
    }
    stopWatchingCover();
    _closed = true;
    std::optional<Outcome> outcome;
    if (file || error) outcome = Outcome{file, error};
    done->complete(outcome);
    hide();
    deleteLater();
}
