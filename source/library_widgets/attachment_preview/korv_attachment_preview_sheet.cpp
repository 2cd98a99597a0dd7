#include "library_widgets/attachment_preview/korv_attachment_preview_sheet.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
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
constexpr int kTile = 96;
constexpr int kTileRadius = 8;
constexpr int kPadding = 16;

QIcon materialIcon(const QString& name, const QColor& color, int size = 20) {
    QPixmap pm(size * 2, size * 2);
    pm.setDevicePixelRatio(2);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    lib_korv_ui::paintMaterialIcon(p, QRectF(0, 0, size, size), name, color, size);
    return QIcon(pm);
}

QString sizeText(qint64 bytes) { return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat); }
}  // namespace preview_sheet_detail

using namespace preview_sheet_detail;

bool isPreviewImageName(const QString& name) {
    static const QStringList ext{".png", ".jpg", ".jpeg", ".gif", ".bmp", ".webp", ".heic", ".heif", ".dng",
                                 ".arw", ".cr2", ".cr3", ".nef", ".raf", ".rw2", ".orf", ".srw"};
    const QString lower = name.toLower();
    for (const QString& e : ext) {
        if (lower.endsWith(e)) return true;
    }
    return false;
}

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

KorvAttachmentPreviewSheet::KorvAttachmentPreviewSheet(FilePreviewSheetState* state, KorvAttachmentPreviewConfig config,
                                                       QWidget* parent)
    : QWidget(parent), _state(state), _config(config) {
    setObjectName(QStringLiteral("KorvAttachmentPreviewSheet"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    outer->setSpacing(12);
    auto* holder = new QWidget(this);
    _body = new QVBoxLayout(holder);
    _body->setContentsMargins(0, 0, 0, 0);
    _body->setSpacing(12);
    outer->addWidget(holder);
    connect(state, &FilePreviewSheetState::changed, this, &KorvAttachmentPreviewSheet::rebuild);
    rebuild();
}

QSize KorvAttachmentPreviewSheet::sizeHint() const {
    const QSize base = QWidget::sizeHint();
    int cap = kMaxHeight;
    if (const QScreen* s = screen()) cap = std::min(cap, int(s->availableGeometry().height() * 0.84));
    return {std::min(base.width(), kMaxWidth), std::min(base.height(), cap)};
}

QWidget* KorvAttachmentPreviewSheet::imageTile(const PickedFile& file, bool busy) {
    const KorvTheme& theme = KorvTheme::current();
    auto* tile = new QLabel;
    tile->setFixedSize(kTile, kTile);
    tile->setAlignment(Qt::AlignCenter);
    tile->setAccessibleName(file.name);
    tile->setStyleSheet(QStringLiteral("background:transparent;"));
    QImageReader reader(file.path);
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    if (full.isValid()) reader.setScaledSize(full.scaled(kTile * 2, kTile * 2, Qt::KeepAspectRatioByExpanding));
    const QImage image = reader.read();
    if (!image.isNull()) {
        // Centre-cropped into a tile with rounded corners.
        QPixmap pm(kTile * 2, kTile * 2);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(0, 0, kTile * 2, kTile * 2), kTileRadius * 2, kTileRadius * 2);
        p.setClipPath(clip);
        p.drawImage(QPoint((kTile * 2 - image.width()) / 2, (kTile * 2 - image.height()) / 2), image);
        p.end();
        pm.setDevicePixelRatio(2);
        tile->setPixmap(pm);
    } else {
        tile->setPixmap(materialIcon(QStringLiteral("broken_image"), theme.onSurfaceVariant, 32).pixmap(32, 32));
    }
    auto* remove = new QToolButton(tile);
    remove->setIcon(materialIcon(QStringLiteral("close"), Qt::white, 16));
    remove->setAccessibleName(getLocalizedLabel(QStringLiteral("delete")) + QLatin1Char(' ') + file.name);
    remove->setStyleSheet(QStringLiteral("QToolButton{background:rgba(0,0,0,140);border-radius:11px;}"));
    remove->setFixedSize(22, 22);
    remove->move(kTile - 26, 4);
    remove->setEnabled(!busy);
    connect(remove, &QToolButton::clicked, this, [this, file] {
        if (_state) _state->removeFile(file);
    });
    return tile;
}

QWidget* KorvAttachmentPreviewSheet::fileRow(const PickedFile& file, bool busy) {
    const KorvTheme& theme = KorvTheme::current();
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(12, 8, 8, 8);
    row->setAttribute(Qt::WA_StyledBackground);
    row->setObjectName(QStringLiteral("previewFileRow"));
    row->setStyleSheet(QStringLiteral("#previewFileRow{background:%1;border-radius:8px;}").arg(theme.surfaceContainerHighest.name()));
    auto* icon = new QLabel;
    icon->setPixmap(materialIcon(QStringLiteral("insert_drive_file"), theme.primary, 24).pixmap(24, 24));
    h->addWidget(icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->setAlignment(Qt::AlignVCenter);
    auto* name = new QLabel(file.name);
    name->setStyleSheet(QStringLiteral("color:%1;").arg(theme.onSurface.name()));
    name->setTextInteractionFlags(Qt::NoTextInteraction);
    auto* size = new QLabel(sizeText(file.size));
    size->setStyleSheet(QStringLiteral("color:%1;font-size:12px;").arg(theme.onSurfaceVariant.name()));
    texts->addWidget(name);
    texts->addWidget(size);
    h->addLayout(texts, 1);
    auto* remove = new QToolButton;
    remove->setIcon(materialIcon(QStringLiteral("close"), theme.onSurfaceVariant, 18));
    remove->setAccessibleName(getLocalizedLabel(QStringLiteral("delete")) + QLatin1Char(' ') + file.name);
    remove->setAutoRaise(true);
    remove->setEnabled(!busy);
    connect(remove, &QToolButton::clicked, this, [this, file] {
        if (_state) _state->removeFile(file);
    });
    h->addWidget(remove);
    return row;
}

void KorvAttachmentPreviewSheet::rebuild() {
    if (!_state) return;
    while (QLayoutItem* item = _body->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        if (QLayout* l = item->layout()) {
            while (QLayoutItem* inner = l->takeAt(0)) {
                if (inner->widget()) inner->widget()->deleteLater();
                delete inner;
            }
        }
        delete item;
    }
    const KorvTheme& theme = KorvTheme::current();
    const bool busy = _state->busy();
    const QList<PickedFile> files = _state->files();
    const QList<PickedFile> images = _state->images();

    auto* header = new QLabel(korv_localization::getLocalizedLabelWithParams(
        QStringLiteral("chat_send_preview_count"), {{QStringLiteral("count"), QString::number(files.size())}}));
    header->setStyleSheet(QStringLiteral("color:%1;font-size:16px;font-weight:600;").arg(theme.onSurface.name()));
    _body->addWidget(header);

    auto* list = new QWidget;
    auto* listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(8);
    if (!images.isEmpty()) {
        auto* grid = new QWidget;
        auto* g = new QGridLayout(grid);
        g->setContentsMargins(0, 0, 0, 0);
        g->setSpacing(8);
        const int columns = 5;
        for (int i = 0; i < images.size(); ++i) g->addWidget(imageTile(images[i], busy), i / columns, i % columns, Qt::AlignLeft);
        g->setColumnStretch(columns, 1);
        listLayout->addWidget(grid);
    }
    for (const PickedFile& f : files) {
        if (!isPreviewImageName(f.name)) listLayout->addWidget(fileRow(f, busy));
    }
    listLayout->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(list);
    scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;} QScrollArea > QWidget > QWidget{background:transparent;}"));
    scroll->setMinimumHeight(std::min(360, list->sizeHint().height() + 4));
    _body->addWidget(scroll, 1);

    if (images.size() >= 2) {
        auto* together = new QCheckBox(getLocalizedLabel(QStringLiteral("send_together")));
        together->setChecked(_state->bundle());
        together->setEnabled(!busy);
        together->setStyleSheet(QStringLiteral("color:%1;").arg(theme.onSurface.name()));
        connect(together, &QCheckBox::toggled, this, [this](bool on) {
            if (_state) _state->setBundle(on);
        });
        _body->addWidget(together);
    }

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    if (_state->editable()) {
        auto* edit = new QPushButton(materialIcon(QStringLiteral("edit"), theme.primary), getLocalizedLabel(QStringLiteral("edit")));
        edit->setEnabled(!busy);
        connect(edit, &QPushButton::clicked, this, [this] {
            if (_state) korv::runDetached(_state->editImage(), "preview edit");
        });
        buttons->addWidget(edit);
    }
    buttons->addStretch(1);
    auto* cancel = new QPushButton(getLocalizedLabel(QStringLiteral("cancel")));
    cancel->setEnabled(!busy);
    connect(cancel, &QPushButton::clicked, this, [this] {
        if (_state) _state->cancel();
    });
    auto* confirm = new QPushButton(
        materialIcon(_config.confirmMode ? QStringLiteral("check") : QStringLiteral("send"), theme.onPrimary),
        getLocalizedLabel(_config.confirmMode ? QStringLiteral("ok") : QStringLiteral("send")));
    confirm->setObjectName(QStringLiteral("previewConfirm"));
    confirm->setDefault(true);
    confirm->setEnabled(!busy && !files.isEmpty());
    confirm->setStyleSheet(QStringLiteral("QPushButton#previewConfirm{background:%1;color:%2;border-radius:8px;padding:8px 16px;}"
                                          "QPushButton#previewConfirm:disabled{background:%3;}")
                               .arg(theme.primary.name(), theme.onPrimary.name(), theme.disabled.name()));
    connect(confirm, &QPushButton::clicked, this, [this] {
        if (_state) _state->send();
    });
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    _body->addLayout(buttons);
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
