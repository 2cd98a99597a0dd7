#pragma once
// The file preview sheet shown before picked or shared files are sent: image
// tiles and file rows with their size, a header with the count, the "Send
// together" switch from two images on, a remove button per file, an edit
// action on a single photo, cancel and send (or OK in confirm mode). The
// sheet's state holds its rules; the view draws it and reports the user's
// actions to it.
#include <functional>
#include <optional>

#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "services/chat_send/chat_send_ui.h"

class QCheckBox;
class QPushButton;
class QVBoxLayout;

// Image names by extension, any case.
bool isPreviewImageName(const QString& name);

struct KorvAttachmentPreviewConfig {
    bool confirmMode = false;
};

// Edits a photo: the edited record, or none (the chat room's photo editor).
using PreviewEditImage = std::function<QCoro::Task<std::optional<PickedFile>>(PickedFile)>;
using PreviewCanEditImage = std::function<bool(const PickedFile&)>;

class FilePreviewSheetState : public QObject {
    Q_OBJECT
public:
    FilePreviewSheetState(QList<PickedFile> files, PreviewEditImage onEditImage = {},
                          PreviewCanEditImage canEditImage = {}, QObject* parent = nullptr);

    const QList<PickedFile>& files() const { return _files; }
    QList<PickedFile> images() const;
    bool bundle() const { return _bundle; }
    bool busy() const { return _editing || _finished; }
    bool editable() const;
    // The sheet may act: not closed, no edit running, and still the current one.
    bool active() const { return !_finished && !_editing && _current; }
    // The sheet's route stopped being the current one (another sheet over it).
    void setCurrent(bool current) { _current = current; }

    void send();
    void cancel();
    void setBundle(bool on);
    void removeFile(const PickedFile& file);
    QCoro::Task<void> editImage();
    // Closed from outside (dragged down, clicked beside): answers nothing.
    void dismiss();

    // The answer once closed: the action and the files left, or none.
    std::optional<FilePreviewAnswer> answer() const;

Q_SIGNALS:
    void changed();
    void closed();

private:
    void finish(const QString& action);
    void normalise();

    QList<PickedFile> _files;
    PreviewEditImage _onEditImage;
    PreviewCanEditImage _canEditImage;
    bool _bundle = true;
    bool _editing = false;
    bool _finished = false;
    bool _current = true;
    QString _action;
};

class KorvAttachmentPreviewSheet : public QWidget {
    Q_OBJECT
public:
    KorvAttachmentPreviewSheet(FilePreviewSheetState* state, KorvAttachmentPreviewConfig config,
                               QWidget* parent = nullptr);
    QSize sizeHint() const override;

    // Images by the name's extension (the host counts them the same way).
    static bool isImage(const PickedFile& file);
    // The mark of a file row.
    enum class FileMark { video, pdf, file };
    static FileMark markFor(const QString& name);
    // "512 B", "1.5 KB", "1.0 MB", "1.0 GB".
    static QString fileSizeText(qint64 bytes);
    // Grid columns for the width the sheet is given: 4 from 640, 3 from 480, else 2.
    static int gridColumns(int sheetWidth);
    // The width an image is decoded at: the tile's width in device pixels,
    // held between 320 and 1440.
    static int decodeWidth(double tileWidth, double devicePixelRatio);
    // Pictures still being decoded (or a layout waiting for them).
    bool picturesPending() const { return !_decoding.isEmpty() || _rebuildQueued; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    QWidget* header(bool busy, int count);
    QWidget* fileRow(const PickedFile& file, bool busy);
    QWidget* imageTile(const PickedFile& file, bool busy, int side, bool whole, int maxHeight);
    QWidget* removeButton(const PickedFile& file, bool busy, bool backing);

    QPointer<FilePreviewSheetState> _state;
    KorvAttachmentPreviewConfig _config;
    QVBoxLayout* _body = nullptr;
    int _columns = 0;
    // Decoded pictures by path and decode size; kept across layouts.
    QHash<QString, QImage> _pictures;
    QSet<QString> _decoding;
    bool _rebuildQueued = false;
};

// Shows the sheet (maximum width 640) and answers the action and files, or none.
QCoro::Task<std::optional<FilePreviewAnswer>> showFilePreviewDialog(QWidget* context, QList<PickedFile> files,
                                                                    bool confirmMode = false,
                                                                    PreviewEditImage onEditImage = {},
                                                                    PreviewCanEditImage canEditImage = {});
