#pragma once
// Drawing of built-in group images ("ico:" and "tpl:" values), the square
// catalogue tiles, and the two pickers that choose a catalogue entry.
#include <optional>

#include <QWidget>
#include <qcoro/qcorotask.h>

#include "models/group_image/group_image_template.h"

class QPainter;

// A parsed value ready to draw into any rectangle (square corners; callers clip).
struct GroupImageDrawing {
    std::optional<GroupImageIconTemplate> icon;
    std::optional<GroupImageTemplate> emoji;
    bool decorative = false;
    double iconScale = 0.45;
    QString title;

    void paint(QPainter& painter, const QRectF& rect) const;
};

namespace GroupImageRenderer {
// None for a value that is not a parsable "ico:" or "tpl:" value: the caller
// then draws it as a URL or its own placeholder.
std::optional<GroupImageDrawing> tryBuildRect(const QString& value, double height, double width, bool decorative = false,
                                              double iconScale = 0.45, const std::optional<QString>& title = std::nullopt);
}  // namespace GroupImageRenderer

// A square catalogue tile of side s.
void paintGroupImageTile(QPainter& painter, const QRectF& rect, const GroupImageTemplate& entry);
void paintGroupImageIconTile(QPainter& painter, const QRectF& rect, const GroupImageIconTemplate& entry);

class GroupImageTemplateWidget : public QWidget {
    Q_OBJECT
public:
    GroupImageTemplateWidget(GroupImageTemplate entry, double side, QWidget* parent = nullptr);
    QSize sizeHint() const override { return QSize(int(_side), int(_side)); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    GroupImageTemplate _entry;
    double _side;
};

class GroupImageIconTemplateWidget : public QWidget {
    Q_OBJECT
public:
    GroupImageIconTemplateWidget(GroupImageIconTemplate entry, double side, QWidget* parent = nullptr);
    QSize sizeHint() const override { return QSize(int(_side), int(_side)); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    GroupImageIconTemplate _entry;
    double _side;
};

// The picker body: categories with their four tiles; the tile equal to the
// current choice is framed. Keyboard: Tab through tiles, Enter or Space picks.
class GroupImagePickerBody : public QWidget {
    Q_OBJECT
public:
    // Icon picker when icons is true, else the emoji picker.
    GroupImagePickerBody(bool icons, std::optional<GroupImageIconTemplate> selectedIcon,
                         std::optional<GroupImageTemplate> selectedEmoji, QWidget* parent = nullptr);
    // Indexes (0..23) of the framed tiles.
    QList<int> framedTiles() const;
    QList<QWidget*> tiles() const { return _tiles; }

Q_SIGNALS:
    void iconChosen(const GroupImageIconTemplate& entry);
    void emojiChosen(const GroupImageTemplate& entry);
    void closeRequested();

private:
    QList<QWidget*> _tiles;
};

struct GroupImageIconTemplatePicker {
    static QCoro::Task<std::optional<GroupImageIconTemplate>> show(QWidget* context,
                                                                   std::optional<GroupImageIconTemplate> current);
};
struct GroupImageTemplatePicker {
    static QCoro::Task<std::optional<GroupImageTemplate>> show(QWidget* context, std::optional<GroupImageTemplate> current);
};
