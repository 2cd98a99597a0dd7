#include "views/mobile_main/chat_list/user_pick_list.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>

#include "common/debug_log.h"
#include "common/room_group_context.h"
#include "common/user_display_names.h"
#include "lib_data/localization/korv_localization.h"
#include "library_widgets/cards/korv_list_card.h"
#include "library_widgets/foundation/korv_theme.h"
#include "library_widgets/navigation/korv_navigation_bar.h"
#include "library_statusManager/korv_group_provider.h"
#include "library_statusManager/korv_interface_provider.h"
#include "services/groups/audience_targets.h"
#include "models/group_main.h"
#include "models/korv_list_card_model.h"
#include "platform/async.h"
#include "views/mobile_main/chat_list/korv_chat_member_list.h"

KorvUserPickList::KorvUserPickList(std::shared_ptr<GroupMain> group, KorvListCardModel& checkModel,
                                   QString objectPrefix, QWidget* parent)
    : QWidget(parent), _group(std::move(group)), _checkModel(checkModel), _prefix(std::move(objectPrefix)) {
    setFocusPolicy(Qt::StrongFocus);
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);

    _searchRow = new QWidget(this);
    _searchRow->setObjectName(_prefix + QStringLiteral("SearchRow"));
    auto* row = new QHBoxLayout(_searchRow);
    row->setContentsMargins(16, 4, 16, 4);
    auto* all = new QPushButton(korv_localization::getLocalizedLabel(QStringLiteral("all")), _searchRow);
    all->setObjectName(_prefix + QStringLiteral("All"));
    all->setFlat(true);
    connect(all, &QPushButton::clicked, this, &KorvUserPickList::toggleAll);
    row->addWidget(all);
    _searchField = new QLineEdit(_searchRow);
    _searchField->setObjectName(_prefix + QStringLiteral("SearchField"));
    _searchField->setPlaceholderText(korv_localization::getLocalizedLabel(QStringLiteral("search_user_hint")));
    _searchField->setClearButtonEnabled(true);
    _searchField->setMinimumHeight(36);
    row->addWidget(_searchField, 1);
    connect(_searchField, &QLineEdit::textChanged, this, [this] { updateSearchedUserData(); });
    _column->addWidget(_searchRow);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    _content = new QWidget(scroll);
    _rows = new QVBoxLayout(_content);
    _rows->setContentsMargins(0, 0, 0, 0);
    _rows->setSpacing(0);
    _rows->addStretch(1);
    scroll->setWidget(_content);
    _column->addWidget(scroll, 1);
}

KorvUserPickList::~KorvUserPickList() = default;

void KorvUserPickList::collectReachableCandidates(bool liveMembersOnly) {
    auto& session = KORV_INTERFACE_PROVIDER::instance();
    const QString myCode = session.loginUserInfo().userCode;
    _candidates.clear();
    QSet<QString> keys;
    auto add = [&](const UserPtr& u) {
        if (!u || u->userCode == myCode) return;
        const QString key = u->groupCode + QLatin1Char('/') + u->userCode;
        if (keys.contains(key)) return;
        keys.insert(key);
        _candidates << u;
    };
    if (myCode == QLatin1String("1")) {
        for (const UserPtr& u : KORV_GROUP_PROVIDER::instance().userPool()) {
            if (u && u->groupCode == _group->groupCode && (!liveMembersOnly || u->del_yn == QLatin1String("N"))) add(u);
        }
    } else {
        for (const UserPtr& u : AudienceTargets::reachableIn(*_group, session.getChatDataByGroupInfo(*_group))) add(u);
    }
}

void KorvUserPickList::setUpBar(const QString& title) {
    QPointer<KorvUserPickList> self(this);
    lib_korv_ui::KorvNavigationBarOptions options;
    options.visible_complete = true;
    options.listCardModel = &_checkModel;
    options.onTapCompleteEvent = [self] {
        if (self && self->_selectedCount >= 1) self->onComplete();
    };
    options.onCloseEvent = [self] {
        if (self) QTimer::singleShot(0, self, [self] { self->closeThroughBar(); });
    };
    options.onSearchEvent = [self] {
        if (self) self->setSearchRowVisible(!self->_searchRow->isVisibleTo(self));
    };
    QFont titleFont = font();
    titleFont.setPixelSize(18);
    options.appbarTitleStyle = titleFont;
    decorateBar(options);
    _bar = new lib_korv_ui::KorvNavigationBar(lib_korv_ui::KorvAppBarType::invite, title, options, this);
    _column->insertWidget(0, _bar);
    updateBar();
}

void KorvUserPickList::setAboveList(QWidget* widget) {
    // After the bar and the search row, before the list.
    _column->insertWidget(_column->count() - 1, widget);
}

void KorvUserPickList::setSearchRowVisible(bool visible) {
    _searchRow->setVisible(visible);
    if (!visible) _searchField->clear();
}

std::shared_ptr<User> KorvUserPickList::viewer() const { return room_group_context::meInGroup(*_group); }

void KorvUserPickList::updateSearchedUserData() {
    const QString query = _searchField->text();
    if (query.isEmpty()) {
        _shown = _candidates;
    } else {
        const std::shared_ptr<User> me = viewer();
        QList<UserPtr> result = _candidates;
        for (const QString& rawWord : query.split(QLatin1Char(' '))) {
            const QString word = rawWord.toLower();
            result.removeIf([&](const UserPtr& u) { return !memberMatchesWord(*u, _group.get(), me.get(), word); });
        }
        _shown = result;
    }
    std::stable_sort(_shown.begin(), _shown.end(),
                     [](const UserPtr& a, const UserPtr& b) { return a->userName < b->userName; });
    if (query.isEmpty()) _candidates = _shown;
    rebuild();
}

void KorvUserPickList::rebuild() {
    while (_rows->count() > 1) {
        QLayoutItem* item = _rows->takeAt(0);
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    const std::shared_ptr<User> me = viewer();
    const RoomMainPtr room = lookRoom();
    int index = 0;
    for (const UserPtr& u : _shown) {
        lib_korv_ui::KorvListCardConfig card;
        card.kind = lib_korv_ui::KorvListCardType::selectitem;
        card.thumbnail = u->userImagethumb;
        card.title = getUserNameFromInfomation(u.get(), _group.get(), false, me.get());
        card.description = u->userDesc;
        card.descriptionColor = lib_korv_ui::KorvTheme::current().onSurfaceAt(0.6);
        card.badge = 0;
        card.use_checkbutton = true;
        card.hasModel = true;
        card.selectionCode = u->userCode;
        if (me) applyGuardianLook(card, room.get(), *u, *me, _group.get(), std::max(320, width()));
        auto* widget = new lib_korv_ui::KorvListCardWidget(card, &_checkModel, _content);
        widget->setObjectName(_prefix + QStringLiteral("Card_") + u->userCode);
        const QString code = u->userCode;
        connect(widget, &lib_korv_ui::KorvListCardWidget::cardPressed, this, [this, code] { toggle(code); });
        _rows->insertWidget(index++, widget);
    }
    updateBar();
}

void KorvUserPickList::updateBar() {
    if (!_bar) return;
    lib_korv_ui::KorvNavigationBarOptions options = _bar->options();
    options.label_number = _selectedCount;
    options.disable_complete = _selectedCount < 1;
    options.listCardModel = &_checkModel;
    decorateBar(options);
    _bar->setOptions(options);
}

void KorvUserPickList::toggle(const QString& userCode) {
    const bool ticked = _checkModel.getCheckState(userCode);
    if (ticked) {
        _selection.removeAll(userCode);
    } else if (!_selection.contains(userCode)) {
        _selection << userCode;
    }
    _checkModel.updateCheckState(userCode, !ticked);
    _selectedCount = _selection.size();
    selectionChanged();
    updateBar();
}

void KorvUserPickList::toggleAll() {
    _allTicked = !_allTicked;
    QList<std::pair<QString, std::optional<bool>>> states;
    for (const UserPtr& u : _shown) {
        states.append({u->userCode, _allTicked});
        if (_allTicked) {
            if (!_selection.contains(u->userCode)) _selection << u->userCode;
        } else {
            _selection.removeAll(u->userCode);
        }
    }
    _checkModel.updateCheckStateBatch(states);
    _selectedCount = _selection.size();
    selectionChanged();
    updateBar();
}

void KorvUserPickList::resetCandidateChecks() {
    QList<std::pair<QString, std::optional<bool>>> states;
    for (const UserPtr& u : _candidates) states.append({u->userCode, false});
    _checkModel.updateCheckStateBatch(states);
}

void KorvUserPickList::closeThroughBar() {
    if (isVisible()) {
        resetCandidateChecks();
        rebuild();
    }
    emit closeRequested();
}

void KorvUserPickList::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (_loadStarted) return;
    _loadStarted = true;
    QPointer<KorvUserPickList> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self) korv::runDetached(self->load(), "people picker load");
    });
}

void KorvUserPickList::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        closeThroughBar();
        return;
    }
    if (event->matches(QKeySequence::Find)) {
        _searchRow->setVisible(true);
        _searchField->setFocus();
        return;
    }
    QWidget::keyPressEvent(event);
}
