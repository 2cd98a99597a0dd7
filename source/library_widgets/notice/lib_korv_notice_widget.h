#pragma once
// The card of a chat room's current notice: one or two lines of its text with
// an icon or thumbnail, expandable to the picture, the owner and two actions,
// foldable into a round button (stored per group and room). Pictures are only
// ever files the caches returned; an address is never opened as a local path.
#include <optional>

#include <QWidget>
#include <qcoro/qcorotask.h>

#include "models/group_main.h"
#include "models/user.h"

class KorvCachedPicture;
class QMovie;

struct KorvNoticeArticleConfig {
    std::optional<QString> description;
    QString groupcode;
    QString roomcode;
    QString image;
    bool isGif = false;
    bool isHidden = false;
    QString link;
    std::optional<User> owner;
    bool darkTheme = false;
    bool hasLinkTap = false;
    bool hasImageTap = false;
};

class KorvNoticeArticleItem : public QWidget {
    Q_OBJECT
public:
    explicit KorvNoticeArticleItem(KorvNoticeArticleConfig config, QWidget* parent = nullptr);

    bool isExpanded() const { return _expanded; }
    bool isHidden() const { return _config.isHidden; }
    const QString& cachedPath() const { return _cachedPath; }
    bool cachePrepared() const { return _cacheDone; }
    // The text line as shown (line breaks as blanks).
    QString noticeText() const;
    QString ownerLine() const;
    // The leading mark: "campaign", "link" or "thumbnail".
    QString leadingMark() const;
    int cardWidth() const;

    void toggleExpanded();
    void toggleFold();
    // The taps, as the card routes them.
    void tapImage();
    void tapText();

    QSize sizeHint() const override;

Q_SIGNALS:
    void tapped();
    void linkTapped();
    void imageTapped();
    void doNotOpenAgain();
    void hiddenChanged(bool hidden);

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent*) override { update(); }
    void focusOutEvent(QFocusEvent*) override { update(); }
    void resizeEvent(QResizeEvent*) override;

private:
    QCoro::Task<void> initializeCache(QString address);
    struct Areas;
    Areas areas() const;

    KorvNoticeArticleConfig _config;
    bool _expanded = false;
    std::shared_ptr<GroupMain> _group;
    QString _cachedPath;
    bool _cacheDone = false;
    KorvCachedPicture* _thumb;
    KorvCachedPicture* _large;
    QMovie* _movie = nullptr;
    int _focusIndex = 0;  // 0 card, 1 text, 2 expand, 3 do-not-open, 4 fold
};
