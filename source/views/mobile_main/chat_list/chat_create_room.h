#pragma once
// The room creation sheet: the people of the group the user may reach, ticked
// one or more at a time. One ticked user: the pair's room (reused when the user
// has not left it); more: a multi-member room after the group's permission
// check. Both are prepared locally and made on the server by their first
// message. Teachers of school and academy groups may instead make a project
// room, which is created on the server here.
#include <functional>
#include <memory>
#include <optional>

#include <QDialog>
#include <qcoro/qcorotask.h>

#include "models/korv_chat_data.h"
#include "models/korv_enums.h"
#include "views/mobile_main/chat_list/user_pick_list.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QBoxLayout;

namespace lib_korv_ui {
class KorvCheckIcon;
}

// What the project room setup dialog answers.
struct ProjectRoomSetup {
    std::optional<int> colorIndex;  // 0..5 into the card palette; none: automatic
    std::optional<QString> imageFile;
    QString title;  // trimmed
};

// Title, optional photo and optional card colour of a new project room.
class ProjectRoomSetupDialog : public QDialog {
    Q_OBJECT
public:
    using ImagePicker = std::function<QCoro::Task<std::optional<QString>>()>;
    explicit ProjectRoomSetupDialog(ImagePicker picker, QWidget* parent = nullptr);

    std::optional<ProjectRoomSetup> answer() const { return _answer; }
    bool createEnabled() const;
    void chooseColor(int index);
    std::optional<int> colorIndex() const { return _colorIndex; }
    // Whether the photo stands beside the form (content width of 560 or more).
    bool sideBySide() const { return _sideBySide; }
    QLineEdit* titleField() const { return _title; }
    QPushButton* createButton() const { return _create; }
    QCoro::Task<void> pickImage();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();

    ImagePicker _picker;
    std::optional<QString> _imageFile;
    std::optional<int> _colorIndex;
    std::optional<ProjectRoomSetup> _answer;
    bool _sideBySide = false;
    QLabel* _heading = nullptr;
    QWidget* _photo = nullptr;
    QLabel* _photoImage = nullptr;
    QWidget* _form = nullptr;
    QLineEdit* _title = nullptr;
    QList<QPushButton*> _swatches;
    QPushButton* _cancel = nullptr;
    QPushButton* _create = nullptr;
    QBoxLayout* _body = nullptr;
};

class KorvCreateChatView : public KorvUserPickList {
    Q_OBJECT
public:
    using CreatedCallback = std::function<QCoro::Task<void>(KorvChatDataPtr)>;
    using SetupAsk = std::function<QCoro::Task<std::optional<ProjectRoomSetup>>(QWidget* context)>;
    using ImageUpload = std::function<QCoro::Task<QString>(QWidget* context, QString path)>;

    KorvCreateChatView(std::shared_ptr<GroupMain> group, KORVROOMTYPE roomType, CreatedCallback onCreated,
                       KorvListCardModel& checkModel, QWidget* parent = nullptr);
    ~KorvCreateChatView() override;

    // After the first frame: the group's members in full, then the changes, then the list.
    QCoro::Task<void> load() override;
    QCoro::Task<void> updateUserListWholeData();
    // The guarded completion of "ok".
    QCoro::Task<void> completeMakeChat();

    bool projectRoomOffered() const;
    bool projectRoomChecked() const { return _projectRoomChecked; }
    // A tap on the project-room option (only from two ticked users).
    void tapProjectRoomOption();
    bool isCheckingPermission() const { return _isCheckingPermission; }
    bool isCompleting() const { return _isCompleting; }
    void closeThroughBar() override;

    // The setup dialog and the photo upload; replaced in tests.
    SetupAsk askSetup;
    ImageUpload uploadImage;

protected:
    void decorateBar(lib_korv_ui::KorvNavigationBarOptions& options) override;
    void onComplete() override;
    void selectionChanged() override;

private:
    QCoro::Task<void> completeMakeChatImpl();
    QCoro::Task<void> completeMakeProjectRoomImpl(QList<UserPtr> members);
    QCoro::Task<void> handOver(KorvChatDataPtr chat, QList<UserPtr> members);
    bool sheetGone() const { return _closed; }
    void finish();
    void showAlert(const QString& key);

    KORVROOMTYPE _roomType;
    CreatedCallback _onCreated;
    bool _projectRoomChecked = false;
    bool _isCompleting = false;
    bool _isCheckingPermission = false;
    bool _closed = false;
    QWidget* _projectOption = nullptr;
    QWidget* _projectBanner = nullptr;
};

// Shows the sheet over the context; the chat data of the room it prepared, or
// none when the user closed it (or an existing pair's room was opened instead).
QCoro::Task<KorvChatDataPtr> showCreateChatSheet(QWidget* context, std::shared_ptr<GroupMain> group);
