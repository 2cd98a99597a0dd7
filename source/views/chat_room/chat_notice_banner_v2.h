#pragma once
// The room's active notice at the top of the live chat room: one card, which
// the user can fold (the screen then offers a toggle) or switch off for this
// notice; a new notice switches it on and unfolds it again. Whether it is on
// and folded is kept per room in preferences.
#include <functional>
#include <memory>
#include <optional>

#include <QList>
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "common/korv_json.h"
#include "models/user.h"

class KorvChatData;
class KorvNoticeArticleItem;
class QVBoxLayout;

// One usable notice as the banner shows it.
struct ChatNoticeDisplay {
    QString articleCode;
    QString msgCode;
    QString userCode;
    QString link;
    QString image;
    QString thumb;
    QString description;
    std::optional<User> owner;
    QString time;
    korv::Json contents;
};

class ChatNoticeBannerV2 : public QWidget {
    Q_OBJECT
public:
    ChatNoticeBannerV2(std::shared_ptr<KorvChatData> chatData, bool isDark, QWidget* parent = nullptr);

    // Reloads the room's notices and shows the active one.
    QCoro::Task<void> refresh();
    // Unfolds the banner (the screen's collapsed-notice toggle).
    void expandNotice();
    // The "do_not_open_again" action of the card.
    void doNotOpenAgain();
    void setFolded(bool folded);

    const std::optional<ChatNoticeDisplay>& notice() const { return _notice; }
    const QList<ChatNoticeDisplay>& notices() const { return _notices; }
    bool noticeEnabled() const { return _noticeEnabled; }
    bool noticeFolded() const { return _noticeFolded; }
    // The folded notice can be unfolded through the screen's toggle.
    bool canUnfold() const { return _notice && _noticeEnabled && _noticeFolded; }
    KorvNoticeArticleItem* card() const;

    // The articles of the room (RoomMain::updateArticles); tests replace it.
    std::function<QCoro::Task<QList<korv::Json>>()> loadArticles;

Q_SIGNALS:
    // The notice shown or the folding changed (the screen redraws its top area).
    void changedNotice();

private:
    void _loadPrefs();
    void _setArticle(std::optional<ChatNoticeDisplay> notice, QList<ChatNoticeDisplay> list);
    void _rebuildCard();
    QString _groupCode() const;
    QString _roomCode() const;

    std::shared_ptr<KorvChatData> _chatData;
    bool _isDark = false;
    bool _noticeEnabled = true;
    bool _noticeFolded = false;
    QString _articleCode;
    std::optional<ChatNoticeDisplay> _notice;
    QList<ChatNoticeDisplay> _notices;
    QVBoxLayout* _layout = nullptr;
    KorvNoticeArticleItem* _card = nullptr;
    QString _cardArticle, _cardDescription;
};
