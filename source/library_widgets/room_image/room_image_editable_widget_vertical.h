#pragma once
// The header of a chat room's settings page: the room's picture above its
// title. In edit mode the user can pick and edit a new picture and type a new
// title; both go back to the page, which saves them itself.
#include <functional>
#include <optional>

#include <QWidget>
#include <qcoro/qcorotask.h>

#include "common/korv_json.h"
#include "common/sink_slot.h"
#include "models/room_main.h"

class KorvCachedPicture;
class QLineEdit;
class QLabel;
class QToolButton;

// The photo picker and editor and the media viewer, which the multi-window
// and profile work provide (installed in utils/app_wiring.cpp).
class RoomImageItemSink : public SinkSlot<RoomImageItemSink> {
public:
    static constexpr const char* kSinkName = "RoomImageItemSink";
    virtual ~RoomImageItemSink() = default;
    // One image chosen and edited; none when cancelled, refused or stillCurrent() turned false.
    virtual QCoro::Task<std::optional<QString>> pickAndEditKorvPhoto(QWidget* context, std::function<bool()> stillCurrent) {
        notWired("pickAndEditKorvPhoto");
        co_return std::nullopt;
    }
    // Items: maps with "index", "file" and optionally "userinfomation".
    virtual void openMediaViewer(QWidget* context, korv::Json items, int index) { notWired("openMediaViewer"); }
};

struct RoomImageItemConfig {
    RoomMain room;
    bool editable = false;
    QString imageUrl;
};

class RoomImageItemWidgetVertical : public QWidget {
    Q_OBJECT
public:
    explicit RoomImageItemWidgetVertical(RoomImageItemConfig config, QWidget* parent = nullptr);
    // The picked photo is this field's own edited copy: it goes with the field.
    ~RoomImageItemWidgetVertical() override;
    // A rebuild by the page: keeps the title text and the picked file.
    void setConfig(RoomImageItemConfig config);

    QString titleText() const;
    std::optional<QString> pickedFile() const { return _picked; }
    bool isBusy() const { return _busy; }
    bool showsEditBadge() const;
    bool showsCollage() const;
    QToolButton* editBadge() const { return _badge; }
    QSize sizeHint() const override;
    QLineEdit* titleField() const { return _titleField; }

    QCoro::Task<void> pickImage();
    // The media viewer items a tap on the picture opens (empty: nothing opens).
    korv::Json viewerItems() const;
    void openViewer();

Q_SIGNALS:
    void imagePicked(const QString& file);
    void titleChanged(const QString& title);

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent*) override;
    void focusInEvent(QFocusEvent*) override { update(); }
    void focusOutEvent(QFocusEvent*) override { update(); }

private:
    QRectF pictureRect() const;
    void applyConfig();

    RoomImageItemConfig _config;
    QString _title;
    std::optional<QString> _picked;
    QImage _pickedImage;
    bool _busy = false;
    KorvCachedPicture* _picture;
    QToolButton* _badge;
    QLineEdit* _titleField;
    QLabel* _titleLabel;
};
