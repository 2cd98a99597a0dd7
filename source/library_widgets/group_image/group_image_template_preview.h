#pragma once
// The developer screen of the built-in group images: both catalogues at the
// sizes the product uses, three ways of drawing each image side by side
// (system emoji, icon glyph, an emoji picture from a public CDN), and the
// value a picker choice is stored as. Its texts are fixed developer texts.
#include <optional>

#include <QObject>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "models/group_image/group_image_template.h"

class QVBoxLayout;

namespace group_image_preview {

// Settings key of the emoji pictures' base address (the code points and
// ".png" are appended); empty: kDefaultTwemojiBase.
inline const QString kTwemojiBaseKey = QStringLiteral("dev/twemoji_base_url");
inline const QString kDefaultTwemojiBase =
    QStringLiteral("https://cdn.jsdelivr.net/gh/twitter/twemoji@14.0.2/assets/72x72/");

// Code points in lower-case hex joined by "-", every U+FE0F dropped.
QString _emojiToCodepoint(const QString& emoji);
// The address of the 72 × 72 picture of an emoji.
QString twemojiUrl(const QString& emoji);

// (caption, side) of the size comparison row.
struct PreviewSize {
    const char16_t* caption;
    double side;
};
extern const PreviewSize kPreviewSizes[4];

}  // namespace group_image_preview

// The screen's state: at most one of the two choices is set.
class GroupImageTemplatePreviewState : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    const std::optional<GroupImageTemplate>& chosenEmoji() const { return _emoji; }
    const std::optional<GroupImageIconTemplate>& chosenIcon() const { return _icon; }
    const std::optional<QString>& encoded() const { return _encoded; }
    // The emoji of the size row: the chosen one, else the catalogue's first.
    GroupImageTemplate sizeRowEmoji() const;

    void chooseIcon(const GroupImageIconTemplate& entry);
    void chooseEmoji(const GroupImageTemplate& entry);

Q_SIGNALS:
    void changed();

private:
    std::optional<GroupImageTemplate> _emoji;
    std::optional<GroupImageIconTemplate> _icon;
    std::optional<QString> _encoded;
};

class GroupImageTemplatePreviewScreen : public QWidget {
    Q_OBJECT
public:
    explicit GroupImageTemplatePreviewScreen(QWidget* parent = nullptr);
    GroupImageTemplatePreviewState* state() const { return _state; }
    // The picture addresses of the comparison rows, in row order (tests).
    QStringList comparisonUrls() const;

    QCoro::Task<void> openIconPicker();
    QCoro::Task<void> openEmojiPicker();

private:
    void rebuildChoiceSections();
    QWidget* sizeRow(const GroupImageTemplate& emoji);
    QWidget* iconSizeRow(const GroupImageIconTemplate& icon);
    QWidget* catalogueGrid(double side);
    QWidget* comparisonGrid(double side);
    QWidget* comparisonRow(const GroupImageTemplate& emoji, const GroupImageIconTemplate& icon, double side);
    QWidget* choiceBody();

    GroupImageTemplatePreviewState* _state;
    QVBoxLayout* _sizeSection = nullptr;
    QVBoxLayout* _choiceSection = nullptr;
    QStringList _comparisonUrls;
};
