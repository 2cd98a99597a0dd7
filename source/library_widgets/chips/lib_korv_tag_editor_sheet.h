#pragma once
// The room tag editor: every candidate tag as a chip to switch on and off, a
// field for a new tag, and save / cancel. The chosen tags go to the caller's
// save operation; the editor never changes the room itself.
#include <functional>
#include <optional>

#include <QSet>
#include <QStringList>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "models/group/group_type.h"
#include "models/room_tags/lib_korv_tag_presets.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QFlowLayoutLike;

struct KorvTagEditorConfig {
    QString roomName;
    QStringList roomTags;
    QSet<QString> knownTags;
    // Completes, or throws when the tags could not be saved.
    std::function<QCoro::Task<void>(QStringList)> save;
    bool closeOnSave = false;
    std::optional<GroupType> groupType;
    std::optional<UserType> userType;
    bool showTitle = false;
};

class KorvTagEditorBody : public QWidget {
    Q_OBJECT
public:
    explicit KorvTagEditorBody(KorvTagEditorConfig config, QWidget* parent = nullptr);

    const QStringList& currentTags() const { return _currentTags; }
    QStringList candidates() const;
    QString subtitle() const;
    bool isSaving() const { return _saving; }
    QLineEdit* newTagField() const { return _field; }
    QPushButton* saveButton() const { return _saveButton; }
    QPushButton* cancelButton() const { return _cancelButton; }
    QPushButton* addButton() const { return _addButton; }
    QWidget* chipFor(const QString& tag) const;

    void toggleTag(const QString& tag);
    void addNewTag();
    QCoro::Task<void> onSavePressed();

Q_SIGNALS:
    // The editor asks its holder (sheet or page) to close.
    void closeRequested();
    // A message shown (label key), for the holder and tests.
    void messageShown(const QString& key);

private:
    void rebuildChips();
    void showSnack(const QString& key);

    KorvTagEditorConfig _config;
    QStringList _currentTags;
    bool _saving = false;
    QLabel* _subtitle = nullptr;
    QWidget* _chips = nullptr;
    QLineEdit* _field = nullptr;
    QPushButton* _addButton = nullptr;
    QPushButton* _cancelButton = nullptr;
    QPushButton* _saveButton = nullptr;
};

// Opens the editor in the standard bottom sheet with close-on-save and title;
// completes when it closes.
QCoro::Task<void> showKorvTagEditor(QWidget* context, std::optional<GroupType> groupType,
                                    std::function<QCoro::Task<void>(QStringList)> save, QString roomName,
                                    QStringList roomTags, QSet<QString> knownTags, std::optional<UserType> userType);
