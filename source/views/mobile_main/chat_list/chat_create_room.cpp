#include "views/mobile_main/chat_list/chat_create_room.h"

#include <QGraphicsOpacityEffect>
#include <QBoxLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>
#include <qcoro/qcorosignal.h>

#include "common/await_within.h"
#include "common/debug_log.h"
#include "common/delete_later.h"
#include "common/image_layout.h"
#include "common/room_group_context.h"
#include "common/user_display_names.h"
#include "lib_data/localization/korv_localization.h"
#include "lib_data/transfer_helper_uploads.h"
#include "library_statusManager/korv_group_provider.h"
#include "library_statusManager/korv_interface_provider.h"
#include "library_statusManager/notifications_provider.h"
#include "library_statusManager/room_title_helper.h"
#include "library_widgets/cards/korv_list_card.h"
#include "library_widgets/controls/korv_small_controls.h"
#include "library_widgets/foundation/korv_theme.h"
#include "library_widgets/foundation/korv_ui_foundation.h"
#include "library_widgets/korv_dialogs.h"
#include "library_widgets/navigation/korv_navigation_bar.h"
#include "library_widgets/sheets/korv_bottom_sheet.h"
#include "models/group_main.h"
#include "models/korv_list_card_model.h"
#include "models/room_main.h"
#include "models/room_operations.h"
#include "models/user_groups.h"
#include "platform/async.h"
#include "services/groups/audience_targets.h"

namespace create_room_detail {

QString createLabel(const char* key) { return korv_localization::getLocalizedLabel(QString::fromLatin1(key)); }

constexpr int kSwatch = 34;
constexpr int kSideBySideWidth = 560;

// One round swatch of the card palette; the chosen one carries a check.
class ColorSwatch : public QPushButton {
public:
    ColorSwatch(int index, QWidget* parent) : QPushButton(parent), _index(index) {
        setFixedSize(kSwatch, kSwatch);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(QStringLiteral("color %1").arg(index + 1));
    }
    void setChosen(bool chosen) {
        _chosen = chosen;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const auto& theme = lib_korv_ui::KorvTheme::current();
        const auto [a, b] = lib_korv_ui::korvProjectRoomColors(QString(), theme.isDark, _index);
        QLinearGradient g(rect().topLeft(), rect().bottomRight());
        g.setColorAt(0, a);
        g.setColorAt(1, b);
        const double border = _chosen ? 2.5 : 1.0;
        const QRectF circle = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
        p.setBrush(g);
        p.setPen(QPen(_chosen ? theme.onSurface : theme.onSurfaceAt(0.15), border));
        p.drawEllipse(circle);
        if (_chosen) {
            QPen pen(Qt::white, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
            p.setPen(pen);
            const QPointF c = circle.center();
            QPainterPath tick;
            tick.moveTo(c + QPointF(-6, 0));
            tick.lineTo(c + QPointF(-2, 4));
            tick.lineTo(c + QPointF(6, -4.5));
            p.setBrush(Qt::NoBrush);
            p.drawPath(tick);
        }
        if (hasFocus()) lib_korv_ui::paintKorvFocusFrame(p, QRectF(rect()), kSwatch / 2.0);
    }

private:
    int _index;
    bool _chosen = false;
};

// The photo box keeps 16:9 of whatever width its layout gives it.
class PhotoBox : public QPushButton {
public:
    using QPushButton::QPushButton;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return w * 9 / 16; }
    QSize sizeHint() const override { return {320, 180}; }
    QSize minimumSizeHint() const override { return {160, 90}; }
};

}  // namespace create_room_detail

using create_room_detail::createLabel;

// ---------------------------------------------------------------- setup dialog

ProjectRoomSetupDialog::ProjectRoomSetupDialog(ImagePicker picker, QWidget* parent)
    : QDialog(parent), _picker(std::move(picker)) {
    setObjectName(QStringLiteral("projectRoomSetup"));
    setModal(true);
    setWindowTitle(createLabel("chat_create_group_room_title"));
    const auto& theme = lib_korv_ui::KorvTheme::current();

    _heading = new QLabel(createLabel("chat_create_group_room_title"), this);
    QFont bold = _heading->font();
    bold.setPixelSize(18);
    bold.setBold(true);
    _heading->setFont(bold);

    // The photo box, 16:9; a click picks the photo.
    _photo = new create_room_detail::PhotoBox(this);
    QSizePolicy photoPolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    photoPolicy.setHeightForWidth(true);
    _photo->setSizePolicy(photoPolicy);
    _photo->setMinimumSize(160, 90);
    _photo->setObjectName(QStringLiteral("projectRoomPhoto"));
    _photo->setCursor(Qt::PointingHandCursor);
    _photo->setStyleSheet(QStringLiteral("QPushButton { border: none; border-radius: 16px; background: %1; }")
                              .arg(theme.onSurfaceAt(0.06).name(QColor::HexArgb)));
    auto* photoColumn = new QVBoxLayout(_photo);
    _photoImage = new QLabel(createLabel("chat_add_photo"), _photo);
    _photoImage->setAlignment(Qt::AlignCenter);
    _photoImage->setAttribute(Qt::WA_TransparentForMouseEvents);
    photoColumn->addWidget(_photoImage);
    connect(static_cast<QPushButton*>(_photo), &QPushButton::clicked, this,
            [this] { korv::runDetached(pickImage(), "ProjectRoomSetup.pickImage"); });

    _form = new QWidget(this);
    auto* form = new QVBoxLayout(_form);
    form->setContentsMargins(0, 0, 0, 0);
    _title = new QLineEdit(_form);
    _title->setObjectName(QStringLiteral("projectRoomTitle"));
    _title->setAlignment(Qt::AlignCenter);
    _title->setMaxLength(30);
    _title->setPlaceholderText(createLabel("chat_group_room_title_hint"));
    _title->setMinimumHeight(44);
    _title->setStyleSheet(QStringLiteral("QLineEdit { border: none; border-radius: 10px; background: %1; }")
                              .arg(theme.onSurfaceAt(0.06).name(QColor::HexArgb)));
    connect(_title, &QLineEdit::textChanged, this, [this] { refresh(); });
    form->addWidget(_title);
    auto* caption = new QLabel(createLabel("chat_card_color_optional"), _form);
    form->addWidget(caption);
    auto* swatchRow = new QHBoxLayout;
    swatchRow->setSpacing(10);
    for (int i = 0; i < 6; ++i) {
        auto* swatch = new create_room_detail::ColorSwatch(i, _form);
        swatch->setObjectName(QStringLiteral("projectRoomColor_%1").arg(i));
        connect(swatch, &QPushButton::clicked, this, [this, i] { chooseColor(i); });
        swatchRow->addWidget(swatch);
        _swatches << swatch;
    }
    swatchRow->addStretch(1);
    form->addLayout(swatchRow);
    auto* buttons = new QHBoxLayout;
    _cancel = new QPushButton(createLabel("admin_input_cancel"), _form);
    _cancel->setObjectName(QStringLiteral("projectRoomCancel"));
    _cancel->setMinimumHeight(44);
    connect(_cancel, &QPushButton::clicked, this, &QDialog::reject);
    _create = new QPushButton(createLabel("admin_btn_create"), _form);
    _create->setObjectName(QStringLiteral("projectRoomCreate"));
    _create->setMinimumHeight(44);
    _create->setDefault(true);
    connect(_create, &QPushButton::clicked, this, [this] {
        if (!createEnabled()) return;
        _answer = ProjectRoomSetup{_colorIndex, _imageFile, _title->text().trimmed()};
        accept();
    });
    buttons->addWidget(_cancel, 1);
    buttons->addWidget(_create, 2);
    form->addLayout(buttons);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    column->addWidget(_heading);
    _body = new QBoxLayout(QBoxLayout::TopToBottom);
    _body->setSpacing(20);
    _body->addWidget(_photo, 5);
    _body->addWidget(_form, 6);
    column->addLayout(_body);
    column->addStretch(1);
    refresh();
    resize(420, 520);
}

bool ProjectRoomSetupDialog::createEnabled() const { return !_title->text().trimmed().isEmpty(); }

void ProjectRoomSetupDialog::chooseColor(int index) {
    // The chosen swatch again clears the choice.
    if (_colorIndex == index) {
        _colorIndex.reset();
    } else {
        _colorIndex = index;
    }
    refresh();
}

QCoro::Task<void> ProjectRoomSetupDialog::pickImage() {
    if (!_picker) co_return;
    QPointer<ProjectRoomSetupDialog> self(this);
    try {
        const auto pending = korv::startDetached(_picker());
        auto waiting = pending->wait(this);
        const std::optional<QString> file = co_await std::move(waiting);
        if (!self || !file) co_return;
        _imageFile = *file;
        refresh();
    } catch (const std::exception& e) {
        qaivDebugPrint(QStringLiteral("[모둠방] 이미지 선택 실패: ") + QString::fromUtf8(e.what()));
    }
}

void ProjectRoomSetupDialog::refresh() {
    const auto& theme = lib_korv_ui::KorvTheme::current();
    for (int i = 0; i < _swatches.size(); ++i)
        static_cast<create_room_detail::ColorSwatch*>(_swatches[i])->setChosen(_colorIndex == i);
    const bool active = createEnabled();
    _create->setEnabled(active);
    _create->setStyleSheet(
        active ? QStringLiteral("QPushButton { border: none; border-radius: 12px; background: %1; color: white; font-weight: 700; }")
                     .arg(theme.primary.name())
               : QStringLiteral("QPushButton { border: none; border-radius: 12px; background: %1; color: %2; }")
                     .arg(theme.onSurfaceAt(0.12).name(QColor::HexArgb), theme.onSurfaceAt(0.35).name(QColor::HexArgb)));
    if (_imageFile) {
        const QPixmap picture(*_imageFile);
        if (!picture.isNull()) {
            const QSize box = _photo->size().expandedTo(QSize(160, 90));
            _photoImage->setPixmap(picture.scaled(box, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)
                                       .copy(QRect(QPoint(0, 0), box)));
        }
    } else {
        _photoImage->setText(createLabel("chat_add_photo"));
    }
}

void ProjectRoomSetupDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // At 560 of content width or more the photo stands beside the form.
    const QMargins m = layout()->contentsMargins();
    _sideBySide = event->size().width() - m.left() - m.right() >= create_room_detail::kSideBySideWidth;
    _body->setDirection(_sideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
}

namespace create_room_detail {

QCoro::Task<std::optional<ProjectRoomSetup>> askProjectRoomSetup(QWidget* context) {
    korv::DeleteLaterPtr<ProjectRoomSetupDialog> dialog(new ProjectRoomSetupDialog(
        [] { return desktop_imagePicker(); }, context ? context->window() : nullptr));
    dialog->open();
    auto finished = qCoro(dialog.get(), &QDialog::finished);
    co_await finished;
    co_return dialog->answer();
}

}  // namespace create_room_detail

// ---------------------------------------------------------------- the sheet

KorvCreateChatView::KorvCreateChatView(std::shared_ptr<GroupMain> group, KORVROOMTYPE roomType,
                                       CreatedCallback onCreated, KorvListCardModel& checkModel, QWidget* parent)
    : KorvUserPickList(std::move(group), checkModel, QStringLiteral("createChat"), parent),
      _roomType(roomType),
      _onCreated(std::move(onCreated)) {
    setObjectName(QStringLiteral("createChatView"));
    askSetup = [](QWidget* context) { return create_room_detail::askProjectRoomSetup(context); };
    uploadImage = [](QWidget* context, QString path) { return transfer_helper::uploadCompressedImage(context, path); };
    if (projectRoomOffered()) {
        auto* option = new lib_korv_ui::KorvCheckIcon(false, createLabel("project_room_check"), true, this);
        option->setObjectName(QStringLiteral("projectRoomOption"));
        connect(option, &QAbstractButton::clicked, this, [this] { tapProjectRoomOption(); });
        _projectOption = option;
        auto* banner = new QLabel(createLabel("project_room_create_hint"), this);
        banner->setObjectName(QStringLiteral("projectRoomBanner"));
        banner->setWordWrap(true);
        banner->setContentsMargins(16, 10, 16, 10);
        const auto& theme = lib_korv_ui::KorvTheme::current();
        banner->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 10px; }")
                                  .arg(theme.primaryContainer.name(), theme.onSurface.name()));
        banner->hide();
        _projectBanner = banner;
        setAboveList(banner);
    }
    setUpBar(createLabel("create_chatroom_normal"));
}

KorvCreateChatView::~KorvCreateChatView() = default;

bool KorvCreateChatView::projectRoomOffered() const { return canCreateProjectRoom(); }

void KorvCreateChatView::decorateBar(lib_korv_ui::KorvNavigationBarOptions& options) {
    options.disable_complete = _selectedCount < 1 || _isCheckingPermission;
    if (!_projectOption) return;
    auto* option = static_cast<lib_korv_ui::KorvCheckIcon*>(_projectOption);
    const bool enabled = _selectedCount >= 2;
    option->setOn(_projectRoomChecked && enabled);
    option->setEnabled(enabled);
    // Below two ticks the option is drawn at 40 % and takes no tap.
    if (enabled) {
        option->setGraphicsEffect(nullptr);
    } else if (!option->graphicsEffect()) {
        auto* fade = new QGraphicsOpacityEffect(option);
        fade->setOpacity(0.4);
        option->setGraphicsEffect(fade);
    }
    options.completeLeadingWidget = option;
    if (_projectBanner) _projectBanner->setVisible(_projectRoomChecked);
}

void KorvCreateChatView::tapProjectRoomOption() {
    if (_selectedCount < 2) return;
    _projectRoomChecked = !_projectRoomChecked;
    updateBar();
}

void KorvCreateChatView::selectionChanged() {
    if (_selectedCount < 2) _projectRoomChecked = false;
}

QCoro::Task<void> KorvCreateChatView::load() {
    QPointer<KorvCreateChatView> self(this);
    NotificationsProvider::setContext(this);
    try {
        co_await KORV_INTERFACE_PROVIDER::instance().ensureGroupMembersLoaded(_group->groupCode, true);
        if (!self) co_return;
        auto changes = _group->getGroupMemberList(QStringLiteral("KorvCreateChatView.initState groupCode=") +
                                                  _group->groupCode);
        co_await std::move(changes);
        if (!self) co_return;
        co_await updateUserListWholeData();
    } catch (const std::exception& e) {
        qaivDebugPrint(QStringLiteral("[CreateChat] 그룹 멤버 적재·명단 구성 실패: ") + QString::fromUtf8(e.what()));
    }
    if (!self) co_return;
    korv::runDetached([]() -> QCoro::Task<void> { co_await hideKeyboard(); }(), "createChat hideKeyboard");
    updateSearchedUserData();
}

QCoro::Task<void> KorvCreateChatView::updateUserListWholeData() {
    QPointer<KorvCreateChatView> self(this);
    const QStringList groupCodes{_group->groupCode};
    co_await AudienceTargets::ensureReady(groupCodes);
    if (!self || _closed) co_return;
    collectReachableCandidates(true);
}

void KorvCreateChatView::onComplete() { korv::runDetached(completeMakeChat(), "createChat complete"); }

QCoro::Task<void> KorvCreateChatView::completeMakeChat() {
    if (_isCompleting) co_return;
    _isCompleting = true;
    QPointer<KorvCreateChatView> self(this);
    try {
        co_await completeMakeChatImpl();
    } catch (const std::exception& e) {
        qaivDebugPrint(QStringLiteral("[CreateChat] _complete_makeChat 실패: ") + QString::fromUtf8(e.what()));
    }
    if (self) _isCompleting = false;
}

void KorvCreateChatView::showAlert(const QString& key) {
    korv::runDetached(lib_korv_ui::showKorvAdaptiveAlert(this, QStringLiteral("caution_wait_label"), QString(), key),
                      "createChat alert");
}

void KorvCreateChatView::finish() {
    if (_closed) return;
    _closed = true;
    emit closeRequested();
}

void KorvCreateChatView::closeThroughBar() {
    if (_closed) return;
    if (isVisible()) {
        resetCandidateChecks();
        rebuild();
    }
    finish();
}

QCoro::Task<void> KorvCreateChatView::handOver(KorvChatDataPtr chat, QList<UserPtr> members) {
    QPointer<KorvCreateChatView> self(this);
    chat->setRoomMember(members);
    chat->messages.clear();
    if (const RoomMainPtr room = chat->heldRoomInfo()) getAndsetRoomTitle(*room);
    if (_onCreated) co_await _onCreated(chat);
    if (self) finish();
}

QCoro::Task<void> KorvCreateChatView::completeMakeChatImpl() {
    QPointer<KorvCreateChatView> self(this);
    auto& session = KORV_INTERFACE_PROVIDER::instance();
    const QString myCode = session.loginUserInfo().userCode;
    QList<UserPtr> members{session.loginUserPtr() ? session.loginUserPtr()
                                                  : std::make_shared<User>(session.loginUserInfo())};
    for (const UserPtr& u : _candidates)
        if (_checkModel.getCheckState(u->userCode)) members << u;
    if (members.size() < 2) {
        showAlert(QStringLiteral("chatroom_member_add_failed"));
        co_return;
    }
    if (_projectRoomChecked) {
        co_await completeMakeProjectRoomImpl(members);
        co_return;
    }
    try {
        resetCandidateChecks();
    } catch (const std::exception& e) {
        qaivDebugPrint(QStringLiteral("Error _complete_makeChat() ----> ") + QString::fromUtf8(e.what()));
    }
    const QString groupCode = _group->groupCode;
    auto room = std::make_shared<RoomMain>(RoomMain::fromJson(korv::Json::object()));
    room->roomtype = QStringLiteral("2");
    room->groupcode = groupCode;

    if (members.size() == 2) {
        const UserPtr other = members[1];
        auto lookup = model_room::getPrivateRoom(myCode, groupCode, other->userCode);
        const QList<RoomMain> rooms = co_await std::move(lookup);
        if (!self || _closed) co_return;
        if (rooms.isEmpty()) throw std::runtime_error("no private room answer");
        const RoomMain& found = rooms.first();
        const bool left = KORV_INTERFACE_PROVIDER::hasLeftPrivateRoom(found, myCode);
        if (found.roomcode != QLatin1String("0") && !left) {
            finish();
            if (session.moveToCIF) {
                co_await session.moveToCIF(KORV_INTERFACE_PROVIDER::roomNavigationPayload(groupCode, found.roomcode),
                                           QStringLiteral("_complete_makeChat()"), nullptr, false);
            }
            co_return;
        }
        room = std::make_shared<RoomMain>(found);
        room->roomtype = QStringLiteral("2");
        room->private_ = QStringLiteral("3");
        if (found.roomcode == QLatin1String("0")) {
            room->groupcode = groupCode;
            room->private_information =
                korv::Json{{"usercode1", myCode.toStdString()}, {"usercode2", other->userCode.toStdString()}};
        }
    } else {
        room->private_ = QStringLiteral("0");
        const std::shared_ptr<GroupMain> current = KORV_GROUP_PROVIDER::instance().fnCurrentGroupInfo();
        if (current && !current->groupCode.isEmpty() && current->groupCode != QLatin1String("0")) {
            if (isVisible()) {
                _isCheckingPermission = true;
                updateBar();
            }
            try {
                auto download = model_user::getGroup(myCode);
                const std::optional<QList<GroupMain>> groups =
                    co_await korv::awaitWithin(this, std::move(download), std::chrono::seconds(5));
                if (!self) co_return;
                if (!groups) throw std::runtime_error("timeout 5s");
                QList<std::shared_ptr<GroupMain>> records;
                for (const GroupMain& g : *groups) records << std::make_shared<GroupMain>(g);
                // An empty answer is no reason to touch the groups held.
                if (!records.isEmpty()) co_await session.set_UserGroups_And_Update_UserPool(records, false);
                if (!self) co_return;
                for (const auto& g : records) {
                    if (g->groupCode == current->groupCode) {
                        KORV_GROUP_PROVIDER::instance().setCurrentGroup(g);
                        break;
                    }
                }
            } catch (const std::exception& e) {
                qaivDebugPrint(QStringLiteral("[방생성권한] 게이트 前 증분 갱신 실패·시간 초과(무시): ") +
                               QString::fromUtf8(e.what()));
            }
            if (!self) co_return;
        }
        if (_isCheckingPermission && isVisible()) {
            _isCheckingPermission = false;
            updateBar();
        }
        _isCheckingPermission = false;
        if (_closed) co_return;
        const QList<std::shared_ptr<GroupMain>> held = session.getUserGroup(groupCode);
        const std::shared_ptr<GroupMain> record = held.isEmpty() ? _group : held.first();
        const std::shared_ptr<User> me = room_group_context::meInGroup(*record);
        if (!canCreateGroupRoom(me ? me->userType : QString(), *record)) {
            showAlert(QStringLiteral("chat_group_create_forbidden"));
            co_return;
        }
    }
    KorvChatData::Init init;
    init.groupCode = groupCode;
    init.roomType = QStringLiteral("2");
    init.messages = QList<ChatMessagePtr>{};
    auto chat = KorvChatData::create(std::move(init));
    chat->setRoomInfo(room);
    co_await handOver(chat, members);
}

QCoro::Task<void> KorvCreateChatView::completeMakeProjectRoomImpl(QList<UserPtr> members) {
    QPointer<KorvCreateChatView> self(this);
    if (!canCreateProjectRoom()) {
        showAlert(QStringLiteral("chat_group_room_teacher_only"));
        co_return;
    }
    auto asking = askSetup(this);
    const std::optional<ProjectRoomSetup> setup = co_await std::move(asking);
    if (!self || _closed || !setup) co_return;
    resetCandidateChecks();
    QString imageName;
    if (setup->imageFile) {
        try {
            auto upload = uploadImage(this, *setup->imageFile);
            imageName = co_await std::move(upload);
        } catch (const std::exception& e) {
            qaivDebugPrint(QStringLiteral("[모둠방] 이미지 업로드 실패(무시하고 진행): ") + QString::fromUtf8(e.what()));
            imageName.clear();
        }
        if (!self) co_return;
    }
    if (_closed) co_return;
    auto& session = KORV_INTERFACE_PROVIDER::instance();
    const QString groupCode = _group->groupCode;
    std::optional<qint64> color;
    if (setup->colorIndex) color = *setup->colorIndex;
    auto creating = model_room::createProjectRoomWithMembers(groupCode, setup->title, session.loginUserInfo().userCode,
                                                             members, color, imageName);
    const QString code = co_await std::move(creating);
    if (!self || _closed) co_return;
    if (code.isEmpty()) {
        showAlert(QStringLiteral("chat_group_room_create_failed"));
        co_return;
    }
    auto room = std::make_shared<RoomMain>(RoomMain::fromJson(korv::Json::object()));
    room->roomtype = QStringLiteral("2");
    room->groupcode = groupCode;
    room->private_ = QStringLiteral("4");
    room->roomcode = code;
    room->roomname = setup->title;
    room->roomimage = imageName;
    KorvChatData::Init init;
    init.groupCode = groupCode;
    init.roomType = QStringLiteral("2");
    init.messages = QList<ChatMessagePtr>{};
    auto chat = KorvChatData::create(std::move(init));
    chat->setRoomInfo(room);
    const int invited = static_cast<int>(members.size()) - 1;
    const QString name = session.loginUserInfo().userName;
    chat->pendingFirstMessage =
        invited >= 1 ? korv_localization::getLocalizedLabelWithParams(
                           QStringLiteral("cc_invited_friends"), {{QStringLiteral("name"), name},
                                                                  {QStringLiteral("count"), QString::number(invited)}})
                     : korv_localization::getLocalizedLabelWithParams(QStringLiteral("cc_group_room_created"),
                                                                      {{QStringLiteral("name"), name}});
    co_await handOver(chat, members);
}

QCoro::Task<KorvChatDataPtr> showCreateChatSheet(QWidget* context, std::shared_ptr<GroupMain> group) {
    auto made = std::make_shared<KorvChatDataPtr>();
    KorvCreateChatView::CreatedCallback onCreated = [made](KorvChatDataPtr chat) -> QCoro::Task<void> {
        *made = std::move(chat);
        co_return;
    };
    lib_korv_ui::KorvSheetBuilder builder = [group, onCreated](std::function<void(QVariant)> close) {
        auto* view = new KorvCreateChatView(group, KORVROOMTYPE::personal, onCreated, KorvListCardModel::shared());
        QObject::connect(view, &KorvUserPickList::closeRequested, view, [close] { close(QVariant()); });
        return view;
    };
    co_await lib_korv_ui::showKorvStandardBottomSheet(context, std::move(builder));
    co_return *made;
}
