#include "library_widgets/attachment_preview/korv_attachment_preview_sheet.h"

#include <QApplication>

#include <algorithm>
#include <cmath>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QFutureWatcher>
#include <QImageReader>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "common/debug_log.h"
#include "lib_data/localization/korv_localization.h"
#include "library_widgets/foundation/korv_icons.h"
#include "library_widgets/foundation/korv_theme.h"
#include "library_widgets/sheets/korv_bottom_sheet.h"
#include "platform/async.h"
#include "platform/net_errors.h"

using lib_korv_ui::KorvTheme;
using korv_localization::getLocalizedLabel;

namespace preview_sheet_detail {
constexpr int kMaxWidth = 640;
constexpr int kMaxHeight = 650;
constexpr int kRadius = 16;
constexpr int kMaxPicture = 480;
constexpr int kMinPicture = 112;

QIcon materialIcon(const QString& name, const QColor& color, int size = 20) {
    QPixmap pm(size * 2, size * 2);
    pm.setDevicePixelRatio(2);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    lib_korv_ui::paintMaterialIcon(p, QRectF(0, 0, size, size), name, color, size);
    return QIcon(pm);
}

// Compiled once for the process.
const QRegularExpression& imageExtension() {
    static const QRegularExpression re(
        QStringLiteral("\\.(png|jpg|jpeg|gif|bmp|webp|heic|heif|dng|arw|cr2|cr3|nef|raf|rw2|orf|srw)$"),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}
const QRegularExpression& videoExtension() {
    static const QRegularExpression re(QStringLiteral("\\.(mp4|mov|m4v|avi|mkv|webm|3gp)$"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

// A label that scales its picture into its own rectangle: cover crops, contain fits.
// A picked picture at the tile's width (or within w × h when shown whole).
QImage previewSheetDecode(const QString& path, int w, int h) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    if (full.isValid() && full.width() > 0) {
        QSize target(w, std::max(1, int(std::lround(double(full.height()) * w / full.width()))));
        if (h > 0) target = full.scaled(QSize(w, h), Qt::KeepAspectRatio);
        if (target.width() < full.width()) reader.setScaledSize(target);
    }
    return reader.read();
}

class PreviewPicture : public QWidget {
public:
    PreviewPicture(QImage image, bool cover, QWidget* parent) : QWidget(parent), _image(std::move(image)), _cover(cover) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), kRadius, kRadius);
        p.setClipPath(clip);
        p.fillRect(rect(), KorvTheme::current().surfaceContainerHighest);
        if (_image.isNull()) {
            lib_korv_ui::paintMaterialIcon(p, QRectF(rect()), QStringLiteral("image"),
                                           KorvTheme::current().onSurfaceVariant, 32);
            return;
        }
        const QSizeF scaled = QSizeF(_image.size()).scaled(QSizeF(size()), _cover ? Qt::KeepAspectRatioByExpanding
                                                                                   : Qt::KeepAspectRatio);
        const QRectF target((width() - scaled.width()) / 2, (height() - scaled.height()) / 2, scaled.width(),
                            scaled.height());
        p.drawImage(target, _image);
    }

private:
    QImage _image;
    bool _cover;
};
}  // namespace preview_sheet_detail

using namespace preview_sheet_detail;

bool isPreviewImageName(const QString& name) { return imageExtension().match(name).hasMatch(); }

// ---------------------------------------------------------------- state

FilePreviewSheetState::FilePreviewSheetState(QList<PickedFile> files, PreviewEditImage onEditImage,
                                             PreviewCanEditImage canEditImage, QObject* parent)
    : QObject(parent), _files(std::move(files)), _onEditImage(std::move(onEditImage)),
      _canEditImage(std::move(canEditImage)) {}

QList<PickedFile> FilePreviewSheetState::images() const {
    QList<PickedFile> out;
    for (const PickedFile& f : _files) {
        if (isPreviewImageName(f.name)) out << f;
    }
    return out;
}

bool FilePreviewSheetState::editable() const {
    if (!_onEditImage || _files.size() != 1 || !isPreviewImageName(_files.first().name)) return false;
    return !_canEditImage || _canEditImage(_files.first());
}

void FilePreviewSheetState::normalise() {
    // Down to one image the bundle is on again.
    if (images().size() < 2) _bundle = true;
}

void FilePreviewSheetState::finish(const QString& action) {
    _finished = true;
    _action = action;
    Q_EMIT changed();
    Q_EMIT closed();
}

void FilePreviewSheetState::send() {
    if (!active()) return;
    finish(_bundle ? QStringLiteral("send_bundle") : QStringLiteral("send_individual"));
}

void FilePreviewSheetState::cancel() {
    if (!active()) return;
    finish(QStringLiteral("cancel"));
}

void FilePreviewSheetState::dismiss() {
    if (_finished) return;
    finish(QString());
}

void FilePreviewSheetState::setBundle(bool on) {
    if (!active()) return;
    _bundle = on;
    normalise();
    Q_EMIT changed();
}

void FilePreviewSheetState::removeFile(const PickedFile& file) {
    if (!active()) return;
    _files.removeOne(file);
    normalise();
    Q_EMIT changed();
    if (_files.isEmpty() && active()) finish(QStringLiteral("cancel"));
}

QCoro::Task<void> FilePreviewSheetState::editImage() {
    if (!active() || !editable()) co_return;
    const PickedFile original = _files.first();
    _editing = true;
    Q_EMIT changed();
    QPointer<FilePreviewSheetState> self(this);
    std::optional<PickedFile> edited;
    try {
        edited = co_await _onEditImage(original);
    } catch (...) {
        qaivDebugPrint(QStringLiteral("[FilePreview] 사진 편집 실패: ") + korv::errorText(std::current_exception()));
        if (self && self->_current) getLocalizedLabel(QStringLiteral("common_error_try_again"));
    }
    if (!self) co_return;
    if (_current && edited) {
        const qsizetype at = _files.indexOf(original);
        if (at >= 0) _files[at] = *edited;
    }
    _editing = false;
    Q_EMIT changed();
}

std::optional<FilePreviewAnswer> FilePreviewSheetState::answer() const {
    if (_action != QLatin1String("send_bundle") && _action != QLatin1String("send_individual")) return std::nullopt;
    return FilePreviewAnswer{_action, _files};
}

// ---------------------------------------------------------------- view

bool KorvAttachmentPreviewSheet::isImage(const PickedFile& file) { return isPreviewImageName(file.name); }

KorvAttachmentPreviewSheet::FileMark KorvAttachmentPreviewSheet::markFor(const QString& name) {
    if (videoExtension().match(name).hasMatch()) return FileMark::video;
    if (name.toLower().endsWith(QLatin1String(".pdf"))) return FileMark::pdf;
    return FileMark::file;
}

QString KorvAttachmentPreviewSheet::fileSizeText(qint64 n) {
    if (n < 1024) return QString::number(n) + QStringLiteral(" B");
    if (n < 1048576) return QString::number(double(n) / 1024.0, 'f', 1) + QStringLiteral(" KB");
    if (n < 1073741824) return QString::number(double(n) / 1048576.0, 'f', 1) + QStringLiteral(" MB");
    return QString::number(double(n) / 1073741824.0, 'f', 1) + QStringLiteral(" GB");
}

int KorvAttachmentPreviewSheet::gridColumns(int sheetWidth) {
    if (sheetWidth >= 640) return 4;
    if (sheetWidth >= 480) return 3;
    return 2;
}

int KorvAttachmentPreviewSheet::decodeWidth(double tileWidth, double devicePixelRatio) {
    return std::clamp(static_cast<int>(std::lround(tileWidth * devicePixelRatio)), 320, 1440);
}

KorvAttachmentPreviewSheet::KorvAttachmentPreviewSheet(FilePreviewSheetState* state, KorvAttachmentPreviewConfig config,
                                                       QWidget* parent)
    : QWidget(parent), _state(state), _config(config) {
    setObjectName(QStringLiteral("KorvAttachmentPreviewSheet"));
    auto* outer = new QVBoxLayout(this);
    // Sides 20, top 8, bottom 16; the column fills the width.
    outer->setContentsMargins(20, 8, 20, 16);
    outer->setSpacing(0);
    auto* holder = new QWidget(this);
    _body = new QVBoxLayout(holder);
    _body->setContentsMargins(0, 0, 0, 0);
    _body->setSpacing(0);
    outer->addWidget(holder);
    connect(state, &FilePreviewSheetState::changed, this, &KorvAttachmentPreviewSheet::rebuild);
    _columns = gridColumns(width());
    rebuild();
}

QSize KorvAttachmentPreviewSheet::sizeHint() const {
    const QSize base = QWidget::sizeHint();
    int cap = kMaxHeight;
    if (const QScreen* s = screen()) cap = std::min(cap, int(s->availableGeometry().height() * 0.84));
    return {std::min(std::max(base.width(), 420), kMaxWidth), std::min(base.height(), cap)};
}

void KorvAttachmentPreviewSheet::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int columns = gridColumns(width());
    if (columns == _columns) return;
    _columns = columns;
    // Laid out again after this resize, not inside it.
    QPointer<KorvAttachmentPreviewSheet> self(this);
    QMetaObject::invokeMethod(this, [self] { if (self) self->rebuild(); }, Qt::QueuedConnection);
}

QWidget* KorvAttachmentPreviewSheet::removeButton(const PickedFile& file, bool busy, bool backing) {
    const KorvTheme& theme = KorvTheme::current();
    auto* remove = new QToolButton;
    remove->setObjectName(QStringLiteral("attachment-preview-remove"));
    remove->setFixedSize(44, 44);
    remove->setIconSize(QSize(20, 20));
    remove->setIcon(materialIcon(QStringLiteral("close"), theme.onSurface, 20));
    const QString text = getLocalizedLabel(QStringLiteral("attachment_remove_from_preview")) + QStringLiteral(": ") + file.name;
    remove->setToolTip(text);
    remove->setAccessibleName(text);
    remove->setAutoRaise(true);
    if (backing) {
        QColor paper = theme.surface;
        paper.setAlphaF(0.94f);
        remove->setStyleSheet(QStringLiteral("QToolButton{background:%1;border-radius:22px;}")
                                  .arg(paper.name(QColor::HexArgb)));
    }
    remove->setEnabled(!busy);
    connect(remove, &QToolButton::clicked, this, [this, file] {
        if (_state && !_state->busy()) _state->removeFile(file);
    });
    return remove;
}

QWidget* KorvAttachmentPreviewSheet::imageTile(const PickedFile& file, bool busy, int side, bool whole, int maxHeight) {
    // Decoded at a reduced size only, off the UI thread; the tile shows its
    // placeholder until the picture is there, then the sheet is laid out again.
    QImage image;
    if (!file.path.isEmpty()) {
        const double dpr = devicePixelRatioF();
        const int w = decodeWidth(side, dpr);
        const int h = whole ? std::clamp(int(std::lround(maxHeight * dpr)), 320, 1440) : 0;
        const QString key = file.path + QLatin1Char('|') + QString::number(w) + QLatin1Char('|') + QString::number(h);
        if (auto it = _pictures.constFind(key); it != _pictures.cend()) {
            image = *it;
        } else if (!_decoding.contains(key)) {
            _decoding.insert(key);
            auto* watcher = new QFutureWatcher<QImage>(this);
            connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, key] {
                _decoding.remove(key);
                _pictures.insert(key, watcher->result());
                watcher->deleteLater();
                if (_rebuildQueued) return;
                _rebuildQueued = true;
                QTimer::singleShot(0, this, [this] {
                    _rebuildQueued = false;
                    rebuild();
                });
            });
            watcher->setFuture(QtConcurrent::run(previewSheetDecode, file.path, w, h));
        }
    }
    auto* tile = new PreviewPicture(image, !whole, nullptr);
    tile->setObjectName(QStringLiteral("attachment-preview-tile"));
    tile->setAccessibleName(file.name);
    if (whole && !image.isNull()) {
        const QSize fitted = image.size().scaled(QSize(side, std::max(maxHeight, kMinPicture)), Qt::KeepAspectRatio);
        tile->setFixedSize(fitted.width(), std::max(fitted.height(), kMinPicture));
    } else if (whole) {
        tile->setFixedSize(side, kMinPicture);
    } else {
        tile->setFixedSize(side, side);
    }
    QWidget* remove = removeButton(file, busy, true);
    remove->setParent(tile);
    remove->move(tile->width() - 44 - 4, 4);
    return tile;
}

QWidget* KorvAttachmentPreviewSheet::fileRow(const PickedFile& file, bool busy) {
    const KorvTheme& theme = KorvTheme::current();
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("attachment-preview-file"));
    row->setAttribute(Qt::WA_StyledBackground);
    row->setStyleSheet(QStringLiteral("#attachment-preview-file{background:%1;border-radius:%2px;}")
                           .arg(theme.surfaceContainerHighest.name())
                           .arg(kRadius));
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(12, 8, 4, 8);
    h->setSpacing(0);
    const FileMark mark = markFor(file.name);
    const QString markName = mark == FileMark::video ? QStringLiteral("movie")
                             : mark == FileMark::pdf ? QStringLiteral("picture_as_pdf")
                                                     : QStringLiteral("insert_drive_file");
    auto* icon = new QLabel;
    icon->setObjectName(QStringLiteral("attachment-preview-mark-") + markName);
    icon->setPixmap(materialIcon(markName, theme.primary, 28).pixmap(28, 28));
    h->addWidget(icon);
    h->addSpacing(12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->setAlignment(Qt::AlignVCenter);
    auto* name = new QLabel;
    QFont nameFont = name->font();
    nameFont.setWeight(QFont::DemiBold);
    name->setFont(nameFont);
    name->setWordWrap(true);
    name->setMaximumHeight(QFontMetrics(nameFont).lineSpacing() * 2 + 2);
    name->setText(file.name);
    name->setToolTip(file.name);
    name->setStyleSheet(QStringLiteral("color:%1;").arg(theme.onSurface.name()));
    auto* size = new QLabel(fileSizeText(file.size));
    size->setObjectName(QStringLiteral("attachment-preview-size"));
    size->setStyleSheet(QStringLiteral("color:%1;font-size:12px;").arg(theme.onSurfaceVariant.name()));
    texts->addWidget(name);
    texts->addWidget(size);
    h->addLayout(texts, 1);
    h->addSpacing(8);
    h->addWidget(removeButton(file, busy, false));
    return row;
}

QWidget* KorvAttachmentPreviewSheet::header(bool busy, int count) {
    const KorvTheme& theme = KorvTheme::current();
    auto* header = new QWidget;
    header->setObjectName(QStringLiteral("photo-preview-header"));
    header->setMinimumHeight(44);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* title = new QLabel;
    title->setObjectName(QStringLiteral("photo-preview-title"));
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPixelSize(17);
    title->setFont(bold);
    title->setText(getLocalizedLabel(QStringLiteral("preview")));
    title->setStyleSheet(QStringLiteral("color:%1;").arg(theme.onSurface.name()));
    title->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    row->addWidget(title);
    auto* badge = new QLabel(QString::number(count));
    badge->setObjectName(QStringLiteral("attachment-preview-count"));
    badge->setAlignment(Qt::AlignCenter);
    badge->setMinimumSize(28, 28);
    badge->setAccessibleName(QString::number(count) + QLatin1Char(' ') + getLocalizedLabel(QStringLiteral("count_unit")));
    badge->setStyleSheet(QStringLiteral("QLabel{background:%1;color:%2;border-radius:14px;padding:0 8px;font-weight:600;}")
                             .arg(theme.primaryContainer.name(), theme.onSurface.name()));
    row->addWidget(badge);
    row->addStretch(1);
    if (_state->editable()) {
        auto* crop = new QPushButton(materialIcon(QStringLiteral("crop"), theme.primary),
                                     getLocalizedLabel(QStringLiteral("photo_crop")));
        crop->setObjectName(QStringLiteral("photo-preview-edit"));
        crop->setFixedHeight(44);
        crop->setMaximumWidth(144);
        crop->setStyleSheet(QStringLiteral("QPushButton{border:1px solid %1;border-radius:10px;padding:0 10px;color:%2;}")
                                .arg(theme.divider.name(), theme.primary.name()));
        crop->setEnabled(!busy);
        connect(crop, &QPushButton::clicked, this, [this] {
            if (_state) korv::runDetached(_state->editImage(), "preview edit");
        });
        row->addWidget(crop);
        // 42 % of the header's width, at most 144.
        const int width = std::min(144, int(std::lround((this->width() - 40) * 0.42)));
        if (width > 0) crop->setFixedWidth(std::max(width, 88));
    }
    return header;
}

void KorvAttachmentPreviewSheet::rebuild() {
    if (!_state) return;
    while (QLayoutItem* item = _body->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    const KorvTheme& theme = KorvTheme::current();
    const bool busy = _state->busy();
    const QList<PickedFile> files = _state->files();
    QList<PickedFile> images;
    QList<PickedFile> others;
    for (const PickedFile& f : files) (isImage(f) ? images : others) << f;

    _body->addWidget(header(busy, int(files.size())));
    _body->addSpacing(16);

    auto* list = new QWidget;
    list->setObjectName(QStringLiteral("attachment-preview-body"));
    auto* listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(0);
    const int inner = std::max(120, width() - 40);
    if (images.size() == 1) {
        const bool alone = files.size() == 1;
        const int side = std::min(kMaxPicture, inner);
        listLayout->addWidget(imageTile(images.first(), busy, side, alone, std::max(kMinPicture, 360)), 0, Qt::AlignHCenter);
    } else if (images.size() >= 2) {
        auto* grid = new QWidget;
        grid->setObjectName(QStringLiteral("attachment-preview-grid"));
        auto* g = new QGridLayout(grid);
        g->setContentsMargins(0, 0, 0, 0);
        g->setSpacing(12);
        const int columns = gridColumns(width());
        const int side = std::max(48, (inner - 12 * (columns - 1)) / columns);
        for (int i = 0; i < images.size(); ++i) g->addWidget(imageTile(images[i], busy, side, false, side), i / columns, i % columns);
        listLayout->addWidget(grid, 0, Qt::AlignLeft);
    }
    if (!images.isEmpty() && !others.isEmpty()) listLayout->addSpacing(16);
    for (int i = 0; i < others.size(); ++i) {
        if (i > 0) listLayout->addSpacing(8);
        listLayout->addWidget(fileRow(others[i], busy));
    }
    listLayout->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(list);
    scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;} QScrollArea > QWidget > QWidget{background:transparent;}"));
    scroll->setMinimumHeight(std::min(360, list->sizeHint().height() + 4));
    _body->addWidget(scroll, 1);

    if (images.size() >= 2) {
        _body->addSpacing(12);
        auto* bundleRow = new QWidget;
        bundleRow->setObjectName(QStringLiteral("attachment-preview-bundle"));
        auto* b = new QHBoxLayout(bundleRow);
        b->setContentsMargins(0, 0, 0, 0);
        auto* text = new QLabel(getLocalizedLabel(QStringLiteral("send_together")));
        text->setWordWrap(true);
        text->setStyleSheet(QStringLiteral("color:%1;").arg(theme.onSurface.name()));
        b->addWidget(text, 1);
        auto* together = new QCheckBox;
        together->setObjectName(QStringLiteral("attachment-preview-bundle-switch"));
        together->setAccessibleName(text->text());
        together->setChecked(_state->bundle());
        together->setEnabled(!busy);
        connect(together, &QCheckBox::toggled, this, [this](bool on) {
            if (_state && !_state->busy()) _state->setBundle(on);
        });
        b->addWidget(together);
        _body->addWidget(bundleRow);
    }

    _body->addSpacing(12);
    auto* divider = new QFrame;
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background:%1;").arg(theme.divider.name()));
    _body->addWidget(divider);
    _body->addSpacing(12);

    auto* footer = new QWidget;
    footer->setObjectName(QStringLiteral("attachment-preview-footer"));
    auto* buttons = new QHBoxLayout(footer);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(12);
    auto* cancel = new QPushButton(getLocalizedLabel(QStringLiteral("cancel")));
    cancel->setObjectName(QStringLiteral("photo-preview-cancel"));
    cancel->setFixedHeight(48);
    cancel->setFlat(true);
    cancel->setEnabled(!busy);
    connect(cancel, &QPushButton::clicked, this, [this] {
        if (_state) _state->cancel();
    });
    auto* confirm = new QPushButton(
        materialIcon(_config.confirmMode ? QStringLiteral("check") : QStringLiteral("send"), theme.onPrimary),
        getLocalizedLabel(_config.confirmMode ? QStringLiteral("ok") : QStringLiteral("send")));
    confirm->setObjectName(QStringLiteral("photo-preview-send"));
    confirm->setFixedHeight(48);
    confirm->setDefault(true);
    confirm->setEnabled(!busy && !files.isEmpty());
    confirm->setStyleSheet(QStringLiteral("QPushButton#photo-preview-send{background:%1;color:%2;border-radius:10px;padding:0 16px;}"
                                          "QPushButton#photo-preview-send:disabled{background:%3;}")
                               .arg(theme.primary.name(), theme.onPrimary.name(), theme.disabled.name()));
    connect(confirm, &QPushButton::clicked, this, [this] {
        if (_state) _state->send();
    });
    buttons->addWidget(cancel, 1);
    buttons->addWidget(confirm, 2);
    _body->addWidget(footer);
}

// ---------------------------------------------------------------- dialog

QCoro::Task<std::optional<FilePreviewAnswer>> showFilePreviewDialog(QWidget* context, QList<PickedFile> files,
                                                                    bool confirmMode, PreviewEditImage onEditImage,
                                                                    PreviewCanEditImage canEditImage) {
    if (files.isEmpty()) co_return std::nullopt;
    // No text field takes the keyboard while the sheet is open.
    if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
    auto state = std::make_shared<FilePreviewSheetState>(files, onEditImage, canEditImage);
    lib_korv_ui::KorvSheetOptions options;
    options.maxWidth = kMaxWidth;
    lib_korv_ui::KorvSheetBuilder builder = [state, confirmMode](std::function<void(QVariant)> close) -> QWidget* {
        auto* view = new KorvAttachmentPreviewSheet(state.get(), KorvAttachmentPreviewConfig{confirmMode});
        QObject::connect(state.get(), &FilePreviewSheetState::closed, view, [close, s = state.get()] {
            const auto a = s->answer();
            close(a ? QVariant(a->action) : QVariant(QStringLiteral("cancel")));
        });
        return view;
    };
    const std::optional<QVariant> closedWith =
        co_await lib_korv_ui::showKorvStandardBottomSheet(context, std::move(builder), options);
    if (!closedWith) state->dismiss();
    co_return state->answer();
}
