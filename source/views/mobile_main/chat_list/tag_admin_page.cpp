#include "views/mobile_main/chat_list/tag_admin_page.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <qcoro/qcorosignal.h>

#include "common/debug_log.h"
#include "lib_data/localization/korv_localization.h"
#include "library_statusManager/room_title_helper.h"
#include "library_widgets/cards/korv_list_card.h"
#include "library_widgets/chips/lib_korv_category_chip.h"
#include "library_widgets/foundation/korv_icons.h"
#include "library_widgets/foundation/korv_screen_fill.h"
#include "library_widgets/foundation/korv_theme.h"
#include "library_widgets/korv_dialogs.h"
#include "library_widgets/navigation/korv_navigation_bar.h"
#include "models/chat_message.h"
#include "models/room_main.h"
#include "platform/async.h"
#include "views/mobile_main/chat_list/chat_list_rooms.h"

namespace tag_admin_detail {

QString tagLabel(const char* key) { return korv_localization::getLocalizedLabel(QString::fromLatin1(key)); }

QString titleOf(const KorvChatDataPtr& chat) {
    const RoomMainPtr room = chat ? chat->getRoomInfo() : nullptr;
    if (!room) return QString();
    return getRoomTitle(*room, getAndsetRoomTitle(*room));
}

QList<KorvChatDataPtr> sortedByName(QList<KorvChatDataPtr> rooms) {
    QHash<const KorvChatData*, QString> names;
    for (const auto& r : rooms) names.insert(r.get(), titleOf(r));
    std::stable_sort(rooms.begin(), rooms.end(),
                     [&](const KorvChatDataPtr& a, const KorvChatDataPtr& b) { return names[a.get()] < names[b.get()]; });
    return rooms;
}

bool carries(const KorvChatDataPtr& chat, const QString& tag) {
    const RoomMainPtr room = chat ? chat->getRoomInfo() : nullptr;
    return room && room->tags.contains(tag);
}

QString roomCodeOf(const KorvChatDataPtr& chat) {
    const RoomMainPtr room = chat ? chat->getRoomInfo() : nullptr;
    return room ? room->roomcode : QString();
}

// A row: the tick ring, then the room's card; the whole row is the button.
class RoomCheckRow : public QWidget {
public:
    RoomCheckRow(lib_korv_ui::KorvListCardConfig card, bool ticked, bool enabled, std::function<void()> onTap,
                 QWidget* parent)
        : QWidget(parent), _card(std::move(card)), _ticked(ticked), _enabled(enabled), _onTap(std::move(onTap)) {
        setFocusPolicy(enabled ? Qt::TabFocus : Qt::NoFocus);
        setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
        setAccessibleName(_card.title);
    }
    QSize sizeHint() const override {
        return {400, lib_korv_ui::KorvListCardWidget::sizeHint(_card, 360).height()};
    }
    bool ticked() const { return _ticked; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const auto& theme = lib_korv_ui::KorvTheme::current();
        const QRectF ring(16, height() / 2.0 - 11, 22, 22);
        if (_ticked) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor::fromRgba(0xFF6EA9E6));
            p.drawEllipse(ring);
            lib_korv_ui::paintMaterialIcon(p, ring, u"check", Qt::white, 16);
        } else {
            p.setPen(QPen(theme.onSurfaceAt(0.4), 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(ring);
        }
        if (hasFocus()) {
            p.setPen(QPen(theme.onSurfaceAt(0.4), 1, Qt::DotLine));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(rect().adjusted(2, 2, -2, -2), 8, 8);
        }
        QStyleOptionViewItem option;
        option.rect = QRect(46, 0, width() - 46, height());
        lib_korv_ui::KorvListCardWidget::paint(p, option.rect, _card, option);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (_enabled && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap) {
            _onTap();
        }
    }
    void keyPressEvent(QKeyEvent* event) override {
        if (_enabled && (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return) && _onTap) {
            _onTap();
            return;
        }
        QWidget::keyPressEvent(event);
    }

private:
    lib_korv_ui::KorvListCardConfig _card;
    bool _ticked;
    bool _enabled;
    std::function<void()> _onTap;
};

}  // namespace tag_admin_detail

using tag_admin_detail::tagLabel;

TagAdminPage::TagAdminPage(QList<KorvChatDataPtr> rooms, SaveOne onRoomTagsChanged, SaveMany onRoomsTagsChanged,
                           std::optional<QString> initialTag, GroupType groupType, QWidget* parent)
    : QWidget(parent),
      _rooms(std::move(rooms)),
      _saveOne(std::move(onRoomTagsChanged)),
      _saveMany(std::move(onRoomsTagsChanged)),
      _selected(std::move(initialTag)),
      _groupType(groupType) {
    setObjectName(QStringLiteral("TagAdminPage"));
    setFocusPolicy(Qt::StrongFocus);
    lib_korv_ui::fillWithScreenBackground(*this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* actions = new QWidget(this);
    auto* actionRow = new QHBoxLayout(actions);
    actionRow->setContentsMargins(0, 0, 0, 0);
    const auto action = [&](const char* name, const char* icon, const char* tip, std::function<void()> run) {
        auto* button = new QToolButton(actions);
        button->setFont(lib_korv_ui::materialIconFont(24));
        button->setText(QString::fromUcs4(std::u32string(1, lib_korv_ui::materialCodePoint(QString::fromLatin1(icon))).c_str(), 1));
        button->setObjectName(QString::fromLatin1(name));
        button->setToolTip(tagLabel(tip));
        button->setAccessibleName(tagLabel(tip));
        button->setAutoRaise(true);
        button->setFixedSize(40, 40);
        connect(button, &QToolButton::clicked, this, [this, run] { QTimer::singleShot(0, this, run); });
        actionRow->addWidget(button);
        return button;
    };
    QPointer<TagAdminPage> self(this);
    _add = action("tagAdd", "add", "tag_create_new", [self] {
        if (self) korv::runDetached(self->askCreate(), "TAGADMIN.create");
    });
    _rename = action("tagRename", "edit", "tag_rename", [self] {
        if (self) korv::runDetached(self->askRename(), "TAGADMIN.rename");
    });
    _delete = action("tagDelete", "delete", "tag_delete_button", [self] {
        if (self) korv::runDetached(self->askDelete(), "TAGADMIN.delete");
    });

    lib_korv_ui::KorvNavigationBarOptions options;
    options.customButtonWidget = actions;
    options.onCloseEvent = [self] {
        if (self) Q_EMIT self->closeRequested();
    };
    column->addWidget(new lib_korv_ui::KorvNavigationBar(lib_korv_ui::KorvAppBarType::setting,
                                                         tagLabel("tag_manage_title"), options, this));
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* content = new QWidget(scroll);
    _body = new QVBoxLayout(content);
    _body->setContentsMargins(0, 0, 0, 16);
    _body->setSpacing(0);
    scroll->setWidget(content);
    column->addWidget(scroll, 1);
    rebuild();
}

QMap<QString, int> TagAdminPage::counts() const { return chat_list_rooms::visibleTagCounts(_rooms); }

QStringList TagAdminPage::knownTags() const {
    QSet<QString> tags = _pendingTags;
    const QMap<QString, int> c = counts();
    for (auto it = c.begin(); it != c.end(); ++it) tags.insert(it.key());
    QStringList sorted(tags.begin(), tags.end());
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

std::optional<QString> TagAdminPage::effectiveSelection() const {
    if (_selected && (counts().contains(*_selected) || _pendingTags.contains(*_selected))) return _selected;
    return std::nullopt;
}

QList<KorvChatDataPtr> TagAdminPage::assignedRooms() const {
    const std::optional<QString> tag = effectiveSelection();
    if (!tag) return {};
    QList<KorvChatDataPtr> out;
    for (const auto& room : _rooms) {
        if (tag_admin_detail::carries(room, *tag) || _keptRoomCodes.contains(tag_admin_detail::roomCodeOf(room))) out << room;
    }
    return tag_admin_detail::sortedByName(out);
}

QList<KorvChatDataPtr> TagAdminPage::unassignedRooms(bool publicRooms) const {
    const std::optional<QString> tag = effectiveSelection();
    if (!tag) return {};
    const QList<KorvChatDataPtr> assigned = assignedRooms();
    QList<KorvChatDataPtr> out;
    for (const auto& room : _rooms) {
        if (assigned.contains(room)) continue;
        const RoomMainPtr r = room->getRoomInfo();
        if (r && (r->roomtype == QLatin1String("1")) == publicRooms) out << room;
    }
    return tag_admin_detail::sortedByName(out);
}

void TagAdminPage::setAddMode(bool on) {
    if (assignedRooms().isEmpty()) return;
    _addMode = on;
    if (on) _keptRoomCodes.clear();
    rebuild();
}

void TagAdminPage::select(std::optional<QString> tag) {
    _selected = std::move(tag);
    _keptRoomCodes.clear();
    rebuild();
}

std::optional<QString> TagAdminPage::cleanTagName(const QString& typed) {
    const QString name = typed.trimmed();
    if (name.isEmpty() || name.size() > 16) return std::nullopt;
    return name;
}

void TagAdminPage::createTag(const QString& name) {
    const std::optional<QString> clean = cleanTagName(name);
    if (!clean) return;
    _pendingTags.insert(*clean);
    select(*clean);
}

void TagAdminPage::showMessage(const char* key) {
    lib_korv_ui::showKorvSnackBar(this, tagLabel(key), std::chrono::seconds(3));
    Q_EMIT messageShown(QString::fromLatin1(key));
}

QCoro::Task<void> TagAdminPage::toggleRoomTag(QString tag, KorvChatDataPtr room) {
    if (_saving || !room || !room->getRoomInfo()) co_return;
    _saving = true;
    rebuild();
    QPointer<TagAdminPage> self(this);
    const RoomMainPtr r = room->getRoomInfo();
    bool removed = false;
    try {
        QStringList tags = r->tags;
        if (!tags.contains(tag)) {
            tags.append(tag);
            _pendingTags.remove(tag);
            _keptRoomCodes.remove(r->roomcode);
        } else {
            tags.removeOne(tag);
            removed = true;
            if (!_addMode) _keptRoomCodes.insert(r->roomcode);
        }
        r->tags = tags;
        co_await _saveOne(room);
        if (!self) co_return;
        const bool stillCarried = std::any_of(_rooms.begin(), _rooms.end(),
                                              [&](const KorvChatDataPtr& c) { return tag_admin_detail::carries(c, tag); });
        if (removed && !stillCarried) _pendingTags.insert(tag);
    } catch (const std::exception& e) {
        qaivDebugPrint(QStringLiteral("[TagAdmin] 저장 실패: ") + QString::fromUtf8(e.what()));
        if (self) showMessage("tag_save_failed");
    }
    if (!self) co_return;
    _saving = false;
    rebuild();
}

QCoro::Task<void> TagAdminPage::replaceTagInRooms(QString tag, std::optional<QString> replacement,
                                                  std::function<void()> onSaved) {
    if (_saving) co_return;
    _saving = true;
    rebuild();
    QPointer<TagAdminPage> self(this);
    try {
        QList<KorvChatDataPtr> changed;
        for (const auto& room : _rooms) {
            if (!tag_admin_detail::carries(room, tag)) continue;
            const RoomMainPtr r = room->getRoomInfo();
            QStringList tags = r->tags;
            tags.removeOne(tag);
            if (replacement && !tags.contains(*replacement)) tags.append(*replacement);
            r->tags = tags;
            changed << room;
        }
        co_await _saveMany(changed);
        if (!self) co_return;
        onSaved();
    } catch (const std::exception& e) {
        qaivDebugPrint(QStringLiteral("[TagAdmin] 저장 실패: ") + QString::fromUtf8(e.what()));
        if (self) showMessage("tag_save_failed");
    }
    if (!self) co_return;
    _saving = false;
    rebuild();
}

QCoro::Task<void> TagAdminPage::renameTag(QString oldName, QString newName) {
    const std::optional<QString> clean = cleanTagName(newName);
    if (!clean) co_return;
    if (*clean == oldName) {
        showMessage("tag_rename_same_name");
        co_return;
    }
    // Renaming to the name of another tag merges the two.
    std::function<void()> renamed = [this, oldName, clean] {
        if (_pendingTags.remove(oldName)) _pendingTags.insert(*clean);
        if (_selected == oldName) _selected = *clean;
    };
    co_await replaceTagInRooms(oldName, clean, std::move(renamed));
}

QCoro::Task<void> TagAdminPage::deleteTag(QString tag) {
    std::function<void()> deleted = [this, tag] {
        if (_selected == tag) _selected.reset();
        _pendingTags.remove(tag);
    };
    co_await replaceTagInRooms(tag, std::nullopt, std::move(deleted));
}

QCoro::Task<std::optional<QString>> TagAdminPage::askName(QString title, QString hint, QString confirm, QString initial) {
    QPointer<QDialog> dialog = new QDialog(this);
    dialog->setWindowTitle(title);
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    auto* layout = new QVBoxLayout(dialog);
    auto* heading = new QLabel(title, dialog);
    heading->setFont(lib_korv_ui::korvFont(16, QFont::Bold));
    layout->addWidget(heading);
    auto* field = new QLineEdit(initial, dialog);
    field->setObjectName(QStringLiteral("tagNameField"));
    field->setPlaceholderText(hint);
    field->setMaxLength(16);
    layout->addWidget(field);
    auto* buttons = new QDialogButtonBox(dialog);
    buttons->addButton(tagLabel("cancel"), QDialogButtonBox::RejectRole);
    buttons->addButton(confirm, QDialogButtonBox::AcceptRole);
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    field->setFocus();
    dialog->open();
    const int result = co_await qCoro(dialog.data(), &QDialog::finished);
    std::optional<QString> answer;
    if (dialog && result == QDialog::Accepted) answer = field->text().trimmed();
    if (dialog) dialog->deleteLater();
    co_return answer;
}

QCoro::Task<void> TagAdminPage::askCreate() {
    QPointer<TagAdminPage> self(this);
    QCoro::Task<std::optional<QString>> asked =
        askName(tagLabel("tag_create_new"), tagLabel("room_tag_add_hint"), tagLabel("tag_add_button"), QString());
    const std::optional<QString> name = co_await std::move(asked);
    if (self && name && !name->isEmpty()) createTag(*name);
}

QCoro::Task<void> TagAdminPage::askRename() {
    const std::optional<QString> old = effectiveSelection();
    if (!old) co_return;
    QPointer<TagAdminPage> self(this);
    const QString title = QLatin1Char('"') + *old + QStringLiteral("\" — ") + tagLabel("tag_rename");
    QCoro::Task<std::optional<QString>> asked = askName(title, tagLabel("tag_rename_hint"), tagLabel("save_label"), *old);
    const std::optional<QString> name = co_await std::move(asked);
    if (!self || !name || name->isEmpty()) co_return;
    co_await renameTag(*old, *name);
}

QCoro::Task<void> TagAdminPage::askDelete() {
    const std::optional<QString> tag = effectiveSelection();
    if (!tag) co_return;
    QPointer<TagAdminPage> self(this);
    const QString message = QLatin1Char('"') + *tag + QStringLiteral("\" — ") + tagLabel("tag_remove_confirm");
    QCoro::Task<bool> ask = lib_korv_ui::showKorvAdaptiveConfirm(this, message, QStringLiteral("tag_delete_title"),
                                                                 QStringLiteral("tag_delete_button"), QStringLiteral("cancel"));
    const bool yes = co_await std::move(ask);
    if (!self || !yes) co_return;
    co_await deleteTag(*tag);
}

void TagAdminPage::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        Q_EMIT closeRequested();
        return;
    }
    QWidget::keyPressEvent(event);
}

QWidget* TagAdminPage::buildRow(const KorvChatDataPtr& room, bool ticked, QWidget* parent) {
    const RoomMainPtr r = room->getRoomInfo();
    lib_korv_ui::KorvListCardConfig card;
    card.kind = r->memberCodes.size() >= 3 ? lib_korv_ui::KorvListCardType::multichatitem
                                           : lib_korv_ui::KorvListCardType::chatitem;
    card.title = tag_admin_detail::titleOf(room);
    const ChatMessagePtr recent = room->getRecentMesage();
    card.description = chat_list_rooms::previewText(recent.get());
    card.updatetime = chat_list_rooms::timeText(recent.get());
    card.badge = room->getUnReadCount();
    card.member_count = static_cast<int>(r->memberCodes.size());
    card.overridedimageUrl = r->displayOverrideRoomImage();
    card.thumbnail = r->roomimagethumb;
    card.mute = r->mute;
    card.pined = r->pined;
    card.favorite = r->favorite;
    QPointer<TagAdminPage> self(this);
    const QString tag = effectiveSelection().value_or(QString());
    auto* row = new tag_admin_detail::RoomCheckRow(card, ticked, !_saving, [self, tag, room] {
        if (self) QTimer::singleShot(0, self, [self, tag, room] {
            if (self) korv::runDetached(self->toggleRoomTag(tag, room), "TAGADMIN.toggle");
        });
    }, parent);
    row->setObjectName(QStringLiteral("tagRoomRow_") + r->roomcode);
    return row;
}

QWidget* TagAdminPage::buildIntroduction(QWidget* parent) {
    auto* intro = new QWidget(parent);
    intro->setObjectName(QStringLiteral("tagIntroduction"));
    auto* layout = new QVBoxLayout(intro);
    layout->setContentsMargins(24, 48, 24, 24);
    layout->addStretch(1);
    auto* text = new QLabel(tagLabel("tag_create_invitation"), intro);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    text->setFont(lib_korv_ui::korvFont(15));
    layout->addWidget(text);
    auto* create = new QPushButton(QStringLiteral("+  ") + tagLabel("tag_create_new"), intro);
    create->setObjectName(QStringLiteral("tagCreateButton"));
    create->setEnabled(!_saving);
    create->setMinimumHeight(44);
    QPointer<TagAdminPage> self(this);
    connect(create, &QPushButton::clicked, this, [self] {
        if (self) korv::runDetached(self->askCreate(), "TAGADMIN.create");
    });
    layout->addWidget(create, 0, Qt::AlignHCenter);
    layout->addStretch(2);
    return intro;
}

void TagAdminPage::rebuild() {
    while (QLayoutItem* item = _body->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    QWidget* parent = _body->parentWidget();
    const std::optional<QString> selection = effectiveSelection();
    const QList<KorvChatDataPtr> assigned = assignedRooms();
    _add->setEnabled(!_saving);
    _rename->setVisible(selection && (!assigned.isEmpty() || _pendingTags.contains(*selection)));
    _rename->setEnabled(!_saving);
    _delete->setVisible(selection && std::any_of(assigned.begin(), assigned.end(), [&](const KorvChatDataPtr& c) {
                            return tag_admin_detail::carries(c, *selection);
                        }));
    _delete->setEnabled(!_saving);

    const QStringList tags = knownTags();
    if (!tags.isEmpty()) {
        KorvCategoryChipStripConfig config;
        config.categories = tags;
        config.selected = selection;
        const QMap<QString, int> c = counts();
        for (auto it = c.begin(); it != c.end(); ++it) config.counts.insert(it.key(), it.value());
        auto* strip = new KorvCategoryChipStrip(config, parent);
        strip->setObjectName(QStringLiteral("tagAdminChips"));
        strip->setFrameShape(QFrame::NoFrame);
        QPointer<TagAdminPage> self(this);
        connect(strip, &KorvCategoryChipStrip::selectionRequested, this, [self](const std::optional<QString>& tag) {
            if (!self) return;
            const std::optional<QString> next = tag && self->effectiveSelection() == tag ? std::nullopt : tag;
            QTimer::singleShot(0, self, [self, next] {
                if (self) self->select(next);
            });
        });
        _body->addWidget(strip);
    }
    if (tags.isEmpty() || !selection) {
        _body->addWidget(buildIntroduction(parent), 1);
        return;
    }
    const bool addOpen = _addMode || assigned.isEmpty();
    auto* bar = new QPushButton(tagLabel("tag_add_more_rooms") + (addOpen ? QStringLiteral("  ▲") : QStringLiteral("  ▼")),
                                parent);
    bar->setObjectName(QStringLiteral("tagAddMoreRooms"));
    bar->setFlat(true);
    bar->setMinimumHeight(44);
    if (addOpen) {
        QPalette p = bar->palette();
        p.setColor(QPalette::ButtonText, QColor::fromRgba(0xFF6EA9E6));
        bar->setPalette(p);
    }
    QPointer<TagAdminPage> self(this);
    connect(bar, &QPushButton::clicked, this, [self] {
        if (self) QTimer::singleShot(0, self, [self] {
            if (self) self->setAddMode(!self->_addMode);
        });
    });
    _body->addWidget(bar);
    if (!assigned.isEmpty()) {
        auto* heading = new QLabel(tagLabel("tag_section_assigned") + QStringLiteral(" (%1)").arg(assigned.size()), parent);
        heading->setContentsMargins(16, 12, 16, 4);
        heading->setFont(lib_korv_ui::korvFont(14, QFont::Bold));
        _body->addWidget(heading);
        for (const auto& room : assigned) _body->addWidget(buildRow(room, tag_admin_detail::carries(room, *selection), parent));
    }
    if (addOpen) {
        const QList<KorvChatDataPtr> ours = unassignedRooms(true);
        const QList<KorvChatDataPtr> mine = unassignedRooms(false);
        const auto listOf = [&](const QList<KorvChatDataPtr>& rooms) {
            auto* list = new QWidget(parent);
            auto* layout = new QVBoxLayout(list);
            layout->setContentsMargins(0, 0, 0, 16);
            layout->setSpacing(0);
            for (const auto& room : rooms) layout->addWidget(buildRow(room, false, list));
            layout->addStretch(1);
            return list;
        };
        if (ours.isEmpty() && mine.isEmpty()) {
            auto* none = new QLabel(tagLabel("tag_no_more_rooms_to_add"), parent);
            none->setObjectName(QStringLiteral("tagNoMoreRooms"));
            none->setAlignment(Qt::AlignCenter);
            none->setContentsMargins(16, 32, 16, 32);
            _body->addWidget(none);
        } else if (!ours.isEmpty() && !mine.isEmpty()) {
            auto* tabs = new QTabWidget(parent);
            tabs->setObjectName(QStringLiteral("tagAddTabs"));
            tabs->setDocumentMode(true);
            tabs->addTab(listOf(ours), tagLabel("public_chatlist"));
            tabs->addTab(listOf(mine), tagLabel("personal_chatlist"));
            _body->addWidget(tabs);
        } else {
            _body->addWidget(listOf(ours.isEmpty() ? mine : ours));
        }
    }
    _body->addStretch(1);
}
