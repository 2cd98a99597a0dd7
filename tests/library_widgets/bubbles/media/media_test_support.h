#pragma once
// Records of what media bubbles asked their screen to do, and small makers of
// bubble records and pictures for the media tests.
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QStringList>

#include "library_statusManager/korv_interface_provider.h"
#include "library_widgets/bubbles/bubble_block.h"
#include "platform/preference_store.h"
#include "support/temp_dir.h"

namespace mediatest {

// Preferences in a file of their own for one test.
class ScopedPreferences {
public:
    ScopedPreferences() {
        KORV_INTERFACE_PROVIDER::instance().setPreferenceStore(
            korv::PreferenceStore::open(_dir.file(QStringLiteral("prefs.ini"))));
    }
    ~ScopedPreferences() { KORV_INTERFACE_PROVIDER::instance().setPreferenceStore(nullptr); }

private:
    korvtest::TempDir _dir;
};

class RecordingHandler : public BubbleActionHandler {
public:
    QStringList calls;
    void onImageTap(const ChatBubbleData&, int index) override { calls << QStringLiteral("imageTap:%1").arg(index); }
    void onFileTap(const ChatBubbleData&, const QString& url, const QString& name) override {
        calls << QStringLiteral("fileTap:") + url + QLatin1Char('|') + name;
    }
    void onFileOpen(const QString& path) override { calls << QStringLiteral("open:") + path; }
    void onFileSave(const ChatBubbleData&, const QString& url, const QString& name) override {
        calls << QStringLiteral("save:") + url + QLatin1Char('|') + name;
    }
    void onFileSaveAs(const ChatBubbleData&, const QString& url, const QString& name) override {
        calls << QStringLiteral("saveAs:") + url + QLatin1Char('|') + name;
    }
    void onFileReveal(const QString& path) override { calls << QStringLiteral("reveal:") + path; }
    void onSwipeReply(const ChatBubbleData& d) override { calls << QStringLiteral("swipe:") + d.msgcode; }
    void onCallEvent(const ChatBubbleData& d) override { calls << QStringLiteral("call:") + d.msgcode; }
    void onPiiTap(const ChatBubbleData&) override { calls << QStringLiteral("pii"); }
    void onProtectedTap(const ChatBubbleData&) override { calls << QStringLiteral("protected"); }
};

class MenuHandler : public RecordingHandler, public ImageContextMenuActionHandler {
public:
    void onImageLongPress(const ChatBubbleData&, int index, QPoint, QWidget*) override {
        calls << QStringLiteral("imageMenu:%1").arg(index);
    }
};

inline void tap(const bubbles::BubbleBlock& block, QPointF pos) {
    if (const bubbles::BubbleHit* hit = block.hitAt(pos); hit && hit->onTap) hit->onTap({});
}

// The hit whose tooltip is `label` (the file card's links), or none.
inline const bubbles::BubbleHit* hitLabelled(const bubbles::BubbleBlock& block, const QString& label) {
    for (const auto& hit : block.hits)
        if (hit.tooltip == label) return &hit;
    return nullptr;
}

inline QStringList hitLabels(const bubbles::BubbleBlock& block) {
    QStringList labels;
    for (const auto& hit : block.hits)
        if (!hit.tooltip.isEmpty()) labels << hit.tooltip;
    return labels;
}

inline QImage paintBlock(const bubbles::BubbleBlock& block, QColor background = Qt::white) {
    QImage image(block.size.toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    image.fill(background);
    QPainter painter(&image);
    block.paint(painter, QPointF(0, 0));
    painter.end();
    return image;
}

// A PNG of one colour.
inline QByteArray pngBytes(QSize size, QColor color) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

inline ChatBubbleData message(const QString& code = QStringLiteral("m1")) {
    ChatBubbleData d;
    d.msgcode = code;
    d.roomcode = QStringLiteral("r1");
    d.usercode = QStringLiteral("u2");
    return d;
}

inline ImageItem picture(const QString& url, std::optional<int> w = std::nullopt, std::optional<int> h = std::nullopt) {
    ImageItem item;
    item.url = url;
    item.width = w;
    item.height = h;
    return item;
}

inline ChatBubbleData imageMessage(QList<ImageItem> items, const QString& code = QStringLiteral("m1")) {
    ChatBubbleData d = message(code);
    d.type = MessageType::image;
    d.images = ImageAttachmentData{std::move(items)};
    return d;
}

}  // namespace mediatest
