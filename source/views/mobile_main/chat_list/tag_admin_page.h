#pragma once
// The user's room categories of the current group as a whole: every tag with
// its room count, creating, renaming and deleting tags, and choosing the
// rooms of the selected tag. The page stores nothing itself: it changes the
// rooms' tag lists in memory and hands changed rooms to its opener to save.
#include <functional>
#include <optional>

#include <QList>
#include <QMap>
#include <QSet>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "models/group/group_type.h"
#include "models/korv_chat_data.h"

class QVBoxLayout;
class QToolButton;

class TagAdminPage : public QWidget {
    Q_OBJECT
public:
    using SaveOne = std::function<QCoro::Task<void>(KorvChatDataPtr)>;
    using SaveMany = std::function<QCoro::Task<void>(QList<KorvChatDataPtr>)>;

    TagAdminPage(QList<KorvChatDataPtr> rooms, SaveOne onRoomTagsChanged, SaveMany onRoomsTagsChanged,
                 std::optional<QString> initialTag, GroupType groupType, QWidget* parent = nullptr);

    // Derived afresh from the rooms each time.
    QMap<QString, int> counts() const;
    QStringList knownTags() const;
    std::optional<QString> effectiveSelection() const;
    QList<KorvChatDataPtr> assignedRooms() const;
    QList<KorvChatDataPtr> unassignedRooms(bool publicRooms) const;
    const QSet<QString>& pendingTags() const { return _pendingTags; }
    bool isSaving() const { return _saving; }
    bool addMode() const { return _addMode; }
    void setAddMode(bool on);

    // Selecting a tag (none clears); the rooms kept unticked are dropped.
    void select(std::optional<QString> tag);
    // A tag name as typed: trimmed; empty or over 16 characters: none.
    static std::optional<QString> cleanTagName(const QString& typed);
    // A new tag is only listed and selected until a room is ticked for it.
    void createTag(const QString& name);
    QCoro::Task<void> toggleRoomTag(QString tag, KorvChatDataPtr room);
    QCoro::Task<void> renameTag(QString oldName, QString newName);
    QCoro::Task<void> deleteTag(QString tag);

Q_SIGNALS:
    void closeRequested();
    // A message shown to the user (label key), for tests.
    void messageShown(const QString& key);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void rebuild();
    QWidget* buildRow(const KorvChatDataPtr& room, bool ticked, QWidget* parent);
    QWidget* buildIntroduction(QWidget* parent);
    QCoro::Task<void> askCreate();
    QCoro::Task<void> askRename();
    QCoro::Task<void> askDelete();
    QCoro::Task<std::optional<QString>> askName(QString title, QString hint, QString confirm, QString initial);
    void showMessage(const char* key);
    // Takes the tag out of every room that carries it (putting the
    // replacement in its place), saves those rooms and, once saved, runs
    // onSaved; one change at a time.
    QCoro::Task<void> replaceTagInRooms(QString tag, std::optional<QString> replacement, std::function<void()> onSaved);

    QList<KorvChatDataPtr> _rooms;
    SaveOne _saveOne;
    SaveMany _saveMany;
    std::optional<QString> _selected;
    GroupType _groupType;
    bool _saving = false;
    QSet<QString> _pendingTags;
    bool _addMode = false;
    QSet<QString> _keptRoomCodes;
    QVBoxLayout* _body = nullptr;
    QToolButton* _add = nullptr;
    QToolButton* _rename = nullptr;
    QToolButton* _delete = nullptr;
};
