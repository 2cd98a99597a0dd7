#pragma once
// What the group lobby and the group information page share: the kind badge
// colours, the address and homepage rules, opening server-supplied web
// addresses, map searches, the presence signal of a group page, following and
// unfollowing a group, and the painted pieces of their headers and sections.
#include <functional>
#include <optional>

#include <QAbstractButton>
#include <QColor>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "common/korv_json.h"
#include "models/group_main.h"
#include "platform/async.h"

class KorvCachedPicture;
class QLabel;
class QVariantAnimation;

namespace group_pages {

// Awaits the task for a screen: it runs to its end in any case, but the
// awaiting coroutine is resumed only while context lives (a closed screen
// never hears the answer).
template <class T>
QCoro::Task<T> awaitFor(QObject* context, QCoro::Task<T> task) {
    auto pending = korv::startDetached(std::move(task));
    co_return co_await pending->wait(context);
}

// The kind badge's colour: schools, academies, companies, churches and
// communities have their own; family and undefined share the default blue.
QColor kindColor(GroupType type);

// The lobby's address: trimmed, neither blank nor the word "null" in any
// letter case; the untrimmed value is what is shown and searched.
std::optional<QString> lobbyAddress(const GroupMain& group);
// A text counts as a value when trimmed it is neither empty nor "null".
bool isPresentValue(const std::optional<QString>& value);

// A server-supplied web address: "https://" in front when it does not begin
// with "http"; none unless it then parses with an http or https scheme and a
// host. Nothing else (file, javascript, custom app schemes) is ever opened.
std::optional<QUrl> webAddress(const QString& value);
// The homepage rule: a web address whose host contains a dot.
std::optional<QUrl> homePage(const GroupMain& group);
// Opens the value in the desktop's browser when it is a web address; false
// (logged, nothing shown) otherwise.
bool openWebAddress(const QString& value);
// The browser launch; tests replace it.
extern std::function<void(const QUrl&)> openUrl;



// Following and unfollowing. The request, the update of the followed groups
// and the task signal to the user's other devices run to their end even when
// the page that asked has closed; only the page's own reaction is dropped.
struct InterestOutcome {
    enum class Kind { done, refused, error } kind = Kind::refused;
    QString error;                       // the exception's text for error
    std::optional<GroupMain> serverRecord;  // a follow's answer
};
// addOwnRecord: the followed groups take the page's record (marked
// followed) instead of the one the server returned.
QCoro::Task<InterestOutcome> follow(GroupMain group, bool addOwnRecord);
QCoro::Task<InterestOutcome> unfollow(GroupMain group);
// The organisation id sent with a request: a virtual school's only.
std::optional<qint64> orgIdFor(const GroupMain& group);

// A stand-in for a screen of a subsystem not built yet: logs "not wired"
// with its name once and shows a short notice.
QWidget* notWiredPlaceholder(const QString& seam, QWidget* parent);

// ---- painted pieces

// The group's picture: the default school picture for an empty image value,
// an "ico:"/"tpl:" template drawn, or a web picture (placeholder while it
// loads, the default picture when it fails). Thumbnail first.
class GroupPicture : public QWidget {
    Q_OBJECT
public:
    GroupPicture(const GroupMain& group, int side, double radius, bool shadow, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString _value;
    bool _empty;
    int _side;
    double _radius;
    bool _shadow;
    KorvCachedPicture* _picture = nullptr;
};

// The header's backdrop: #2C3E50 without a picture, else the picture blown
// up and blurred, under a dark gradient (lobby) or a light veil (about page).
class GroupBackdrop : public QWidget {
    Q_OBJECT
public:
    enum class Veil { darkGradient, light };
    GroupBackdrop(const GroupMain& group, Veil veil, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void rebuildBlur();
    QString _value;
    bool _empty;
    Veil _veil;
    KorvCachedPicture* _picture = nullptr;
    QImage _blurred;
};

// The kind badge: the kind's label in white on its colour at 90 %.
class GroupKindBadge : public QWidget {
    Q_OBJECT
public:
    explicit GroupKindBadge(GroupType type, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QColor color() const;
    QString text() const { return _text; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    GroupType _type;
    QString _text;
};

// A full-width action button of the group pages: an icon and a label,
// filled in its colour or outlined with it; while busy a spinner stands in
// for the icon and the button is disabled.
class GroupActionButton : public QAbstractButton {
    Q_OBJECT
public:
    struct Look {
        QString icon;
        QColor color;
        bool filled = true;
        int height = 48;
    };
    GroupActionButton(const QString& text, Look look, QWidget* parent = nullptr);
    void setLook(const QString& text, Look look);
    const Look& look() const { return _look; }
    void setBusy(bool busy);
    bool isBusy() const { return _busy; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }

private:
    Look _look;
    bool _busy = false;
    QVariantAnimation* _spin;
};

// The back arrow of the group pages: on a dark translucent circle over a
// picture, plain over the page background.
class GroupBackButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit GroupBackButton(QWidget* parent = nullptr);
    void setPlain(bool plain);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool _plain = false;
};

// The group's name over the header picture: white, bold, two lines at most.
QLabel* heroName(const QString& name, QWidget* parent);
// A card holding one text (dim: the card of something not registered).
QWidget* textCard(const QString& text, QWidget* parent, bool dim, const QString& textObjectName = QString());

// A section heading of the group pages.
QWidget* sectionHeader(const QString& labelKey, QWidget* parent);
// A rounded card of the group pages (the page's card colour).
class GroupCard : public QWidget {
    Q_OBJECT
public:
    explicit GroupCard(QWidget* parent = nullptr, bool dim = false);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool _dim;
};
// A tappable card row: an icon, a text and a chevron; keyboard reachable.
class GroupCardRow : public QAbstractButton {
    Q_OBJECT
public:
    GroupCardRow(const QString& icon, const QString& text, const QString& subtitle, QColor accent,
                 QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }

private:
    QString _icon;
    QString _subtitle;
    QColor _accent;
};

}  // namespace group_pages
