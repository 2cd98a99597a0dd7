#include "views/mobile_main/screen_presence.h"
#include "views/mobile_main/group_search/search_korv_screen.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QSet>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "common/debug_log.h"
#include "common/user_display_names.h"
#include "library_widgets/foundation/korv_screen_fill.h"
#include "lib_data/http_helpers/http_helper.h"
#include "lib_data/localization/korv_localization.h"
#include "library_communication/korv_communication_service_infomation.h"
#include "library_statusManager/korv_device_provider.h"
#include "library_statusManager/korv_group_provider.h"
#include "library_statusManager/korv_interface_provider.h"
#include "library_statusManager/notifications_provider.h"
#include "library_widgets/foundation/korv_icons.h"
#include "library_widgets/foundation/korv_theme.h"
#include "library_widgets/foundation/korv_ui_foundation.h"
#include "library_widgets/group_card/korv_group_card_widget2.h"
#include "library_widgets/korv_dialogs.h"
#include "library_widgets/navigation/korv_navigation_bar.h"
#include "models/user_groups.h"
#include "common/json_document.h"
#include "platform/preference_store.h"
#include "platform/net_errors.h"
#include "views/mobile_main/group_lobby/group_page_kit.h"

using korv::Json;
using korv_localization::getLocalizedLabel;
using korv_localization::getLocalizedLabelWithParams;
using lib_korv_ui::korvFont;
using lib_korv_ui::KorvTheme;

namespace group_search_detail {

std::string s(const QString& t) { return t.toStdString(); }

QString myCode() { return KORV_INTERFACE_PROVIDER::instance().loginUserInfo().userCode; }

// Public groups first, then by name.
bool serverGroupOrder(const GroupMain& a, const GroupMain& b) {
    if (a.isPublic != b.isPublic) return a.isPublic;
    return a.groupName < b.groupName;
}

// Cards of one width placed in rows that wrap, 10 apart.
class CardGrid : public QWidget {
public:
    explicit CardGrid(QWidget* parent) : QWidget(parent) {
        QSizePolicy p(QSizePolicy::Preferred, QSizePolicy::Preferred);
        p.setHeightForWidth(true);
        setSizePolicy(p);
    }
    void add(QWidget* card) {
        card->setParent(this);
        _cards << card;
        card->show();
        updateGeometry();
    }
    const QList<QWidget*>& cards() const { return _cards; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return place(w, false); }
    QSize sizeHint() const override { return QSize(400, place(400, false)); }

protected:
    void resizeEvent(QResizeEvent*) override { place(width(), true); }

private:
    int place(int width, bool apply) const {
        int x = 0, y = 0, rowHeight = 0;
        for (QWidget* c : _cards) {
            const QSize size = c->sizeHint();
            if (x > 0 && x + size.width() > width) {
                x = 0;
                y += rowHeight + 10;
                rowHeight = 0;
            }
            if (apply) c->setGeometry(x, y, size.width(), size.height());
            x += size.width() + 10;
            rowHeight = std::max(rowHeight, size.height());
        }
        return y + rowHeight;
    }
    QList<QWidget*> _cards;
};

// A history chip: its text searches, its cross removes the entry.
class HistoryChip : public QWidget {
public:
    HistoryChip(const QString& text, QWidget* parent) : QWidget(parent) {
        auto* h = new QHBoxLayout(this);
        h->setContentsMargins(12, 2, 4, 2);
        h->setSpacing(2);
        query = new QToolButton(this);
        query->setText(text);
        query->setAutoRaise(true);
        query->setFont(korvFont(13));
        query->setObjectName(QStringLiteral("historyChip"));
        query->setCursor(Qt::PointingHandCursor);
        remove = new QToolButton(this);
        remove->setText(QStringLiteral("✕"));
        remove->setAutoRaise(true);
        remove->setFont(korvFont(11));
        remove->setAccessibleName(getLocalizedLabel(QStringLiteral("delete")));
        remove->setObjectName(QStringLiteral("historyChipRemove"));
        remove->setCursor(Qt::PointingHandCursor);
        h->addWidget(query);
        h->addWidget(remove);
    }
    QToolButton* query;
    QToolButton* remove;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const auto& t = KorvTheme::current();
        p.setPen(QPen(t.onSurfaceAt(0.15), 1));
        p.setBrush(t.onSurfaceAt(0.04));
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    }
};

// A tile of the group-kind board: the kind's icon over its label.
class KindTile : public QAbstractButton {
public:
    KindTile(const QString& icon, const QString& text, QWidget* parent) : QAbstractButton(parent), _icon(icon) {
        setText(text);
        setFont(korvFont(13, QFont::DemiBold));
        setFixedSize(sizeHint());
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }
    QSize sizeHint() const override { return QSize(96, 88); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const auto& t = KorvTheme::current();
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
        p.setPen(QPen(t.onSurfaceAt(0.1), 1));
        p.setBrush(underMouse() ? t.onSurfaceAt(0.06) : (t.isDark ? t.surfaceContainerHighest : t.canvas));
        p.drawRoundedRect(r, 14, 14);
        lib_korv_ui::paintMaterialIcon(p, QRectF(r.center().x() - 14, r.top() + 14, 28, 28), _icon, t.primary, 28);
        p.setPen(t.onSurface);
        p.drawText(QRectF(r.left() + 4, r.top() + 50, r.width() - 8, 28), Qt::AlignCenter,
                   QFontMetrics(font()).elidedText(text(), Qt::ElideRight, int(r.width() - 8)));
        if (hasFocus()) lib_korv_ui::paintKorvFocusFrame(p, r, 14);
    }
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }

private:
    QString _icon;
};

// Shows the alert now; the answer completes when the user has closed it.
std::shared_ptr<korv::Completer<korv::Unit>> alertUntilClosed(QPointer<QWidget> where, QString text) {
    return korv::startDetached([](QPointer<QWidget> context, QString body) -> QCoro::Task<korv::Unit> {
        co_await lib_korv_ui::showKorvAdaptiveAlert(context, QString(), body);
        co_return korv::Unit{};
    }(where, text));
}

QString kindIcon(GroupType type) {
    switch (type) {
        case GroupType::CORP: return QStringLiteral("business");
        case GroupType::CHURCH: return QStringLiteral("church");
        case GroupType::COMMUNITY: return QStringLiteral("groups");
        case GroupType::FAMILY: return QStringLiteral("family_restroom");
        case GroupType::UNDEFINED: return QStringLiteral("group");
        default: return QStringLiteral("school");  // every school kind and the academy
    }
}

}  // namespace group_search_detail

using namespace group_search_detail;

// ---------------------------------------------------------------- state

SearchKorvState::SearchKorvState(QWidget* context) : QObject(context), _context(context) { _loadSearchHistory(); }

bool SearchKorvState::showsSearchHeader() const {
    return !_results.isEmpty() && _results.first().groupCode != QLatin1String("0");
}

bool SearchKorvState::canCreateGroups() const {
    const QString me = myCode();
    return !me.isEmpty() && me != QLatin1String("0");
}

bool SearchKorvState::isTooBroadQuery(const QString& trimmedQuery) {
    static const QStringList kinds{QStringLiteral("학교"),     QStringLiteral("초등학교"), QStringLiteral("중학교"),
                                   QStringLiteral("고등학교"), QStringLiteral("특수학교"), QStringLiteral("대학교"),
                                   QStringLiteral("유치원"),   QStringLiteral("어린이집"), QStringLiteral("학원"),
                                   QStringLiteral("회사"),     QStringLiteral("기업")};
    QString compact = trimmedQuery;
    compact.remove(QLatin1Char(' '));
    return kinds.contains(compact);
}

void SearchKorvState::_loadSearchHistory() {
    _history.clear();
    const korv::PreferenceStore* store = KORV_INTERFACE_PROVIDER::instance().preferenceStore();
    const std::optional<QString> text = store ? store->getString(kHistoryKey) : std::nullopt;
    if (!text) return;
    const std::optional<Json> list = korv::tryParseDocument(text->toStdString());
    if (!list || !list->is_array()) return;
    for (const Json& entry : *list) {
        if (entry.is_string() && !entry.get<std::string>().empty()) _history << QString::fromStdString(entry.get<std::string>());
    }
}

void SearchKorvState::storeSearchHistory() const {
    korv::PreferenceStore* store = KORV_INTERFACE_PROVIDER::instance().preferenceStore();
    if (!store) return;
    Json list = Json::array();
    for (const QString& entry : _history) list.push_back(s(entry));
    store->setString(kHistoryKey, QString::fromStdString(list.dump()));
}

void SearchKorvState::_addSearchHistory(const QString& query) {
    const QString q = query.trimmed();
    _history.removeAll(q);
    _history.prepend(q);
    if (_history.size() > kHistoryMax) _history = _history.mid(0, kHistoryMax);
    storeSearchHistory();
}

void SearchKorvState::_removeSearchHistory(const QString& query) {
    _history.removeAll(query);
    storeSearchHistory();
    Q_EMIT changed();
}

QList<GroupMain> SearchKorvState::_virtualSchoolsFromOrgMetaSearch(const Json& results) {
    QList<GroupMain> out;
    if (!results.is_array()) return out;
    static const char* const kSame[] = {"org_id", "org_name", "nice_sc", "nice_sd", "establishment", "coeducation",
                                        "homepage_url", "phone", "fax", "founded_date", "cms_family", "cms_config"};
    for (const Json& r : results) {
        if (!r.is_object() || !r.contains("org_id")) continue;
        Json map = Json::object();
        for (const char* key : kSame) {
            if (r.contains(key)) map[key] = r[key];
        }
        if (r.contains("address")) map["address_road"] = r["address"];
        if (r.contains("sub_kind_label")) map["org_sub_kind"] = r["sub_kind_label"];
        map["state"] = "Y";
        try {
            out << GroupMain::fromOrgMeta(OrgMeta::fromMap(map));
        } catch (const std::exception& e) {
            qaivDebugPrint(QStringLiteral("[GROUP_SEARCH] 기관 정보 변환 실패, 건너뜀: ") + QString::fromUtf8(e.what()));
        }
    }
    return out;
}

GroupMain SearchKorvState::creationTemplate(GroupType type) {
    Json map = Json::object();
    map["grouptype"] = s(groupTypeName(type));
    map["groupcode"] = "0";
    map["groupname"] = "";
    map["groupdesc"] = "";
    map["groupimage"] = "";
    map["groupadmin"] = "";
    map["groupmembers"] = Json::array();
    map["enable_vevivuruv"] = false;
    map["enable_videvozu"] = false;
    map["available_time_start"] = nullptr;
    map["available_time_end"] = nullptr;
    return GroupMain::fromJson(map);
}

Json SearchKorvState::presenceSignal() {
    return screen_presence::placeSignal(QStringLiteral("group_search_screen"), QString(), QStringLiteral("SearchKorvScreen"));
}

void SearchKorvState::updateGroupList(const QString& text) {
    if (_searching) return;
    korv::runDetached(runSearch(text), "group search");
}

void SearchKorvState::clearQuery() {
    _results.clear();
    _lastQuery.clear();
    _tooBroad = false;
    Q_EMIT changed();
}

QCoro::Task<void> SearchKorvState::runSearch(QString text) {
    const QString query = text.trimmed();
    if (query.isEmpty()) {
        _results.clear();
        _tooBroad = false;
        _lastQuery.clear();
        Q_EMIT changed();
        co_return;
    }
    if (query == _lastQuery) {
        Q_EMIT changed();
        co_return;
    }
    if (isTooBroadQuery(query)) {
        _results.clear();
        _tooBroad = true;
        _lastQuery = query;
        Q_EMIT changed();
        co_return;
    }
    _tooBroad = false;
    _searching = true;
    Q_EMIT changed();

    const QString me = myCode();
    const std::optional<QString> userCode = me == QLatin1String("0") ? std::nullopt : std::optional<QString>(me);
    // Both at once; either failing counts as finding nothing.
    auto groupsPending = korv::startDetached([](QString q, std::optional<QString> user) -> QCoro::Task<QList<GroupMain>> {
        try {
            co_return co_await HttpHelper::create()->searchGroup(q, user);
        } catch (...) {
            qaivDebugPrint(QStringLiteral("[GROUP_SEARCH] 그룹 검색 실패: ") + korv::errorText(std::current_exception()));
            co_return QList<GroupMain>();
        }
    }(query, userCode));
    auto orgPending = korv::startDetached([](QString q) -> QCoro::Task<Json> {
        try {
            co_return co_await HttpHelper::create()->searchOrgMeta(q, kOrgMetaLimit);
        } catch (...) {
            qaivDebugPrint(QStringLiteral("[GROUP_SEARCH] 기관 검색 실패: ") + korv::errorText(std::current_exception()));
            co_return Json{{"results", Json::array()}};
        }
    }(query));
    const QList<GroupMain> found = co_await groupsPending->wait(this);
    const Json org = co_await orgPending->wait(this);

    QList<GroupMain> groups;
    QSet<QString> seen;
    QSet<qint64> orgIds;
    for (const GroupMain& g : found) {
        if (g.groupCode == QLatin1String("0") || seen.contains(g.groupCode)) continue;
        seen.insert(g.groupCode);
        if (g.orgId) orgIds.insert(*g.orgId);
        groups << g;
    }
    QList<GroupMain> schools;
    const Json results = org.is_object() && org.contains("results") ? org["results"] : Json::array();
    for (const GroupMain& v : _virtualSchoolsFromOrgMetaSearch(results)) {
        if (v.orgId && orgIds.contains(*v.orgId)) continue;
        schools << v;
    }
    std::stable_sort(groups.begin(), groups.end(), serverGroupOrder);
    std::stable_sort(schools.begin(), schools.end(),
                     [](const GroupMain& a, const GroupMain& b) { return a.groupName < b.groupName; });
    _results = groups + schools;
    _lastQuery = query;
    if (!_results.isEmpty()) _addSearchHistory(query);
    _searching = false;
    Q_EMIT changed();
}

void SearchKorvState::openResult(int index) {
    if (_busy || index < 0 || index >= _results.size()) return;
    _busy = true;
    Q_EMIT changed();
    Q_EMIT aboutRequested(_results.at(index));
}

void SearchKorvState::resultPageClosed() {
    _busy = false;
    Q_EMIT changed();
}

void SearchKorvState::alert(const QString& titleKey, const QString& textKey) {
    if (!_context) return;
    korv::runDetached(lib_korv_ui::showKorvAdaptiveAlert(_context, titleKey, QString(), textKey), "group search alert");
}

void SearchKorvState::checkInviteCode(const QString& code) {
    if (_busy) return;
    _busy = true;
    Q_EMIT changed();
    korv::runDetached(runInviteCheck(code.trimmed()), "invite code check");
}

QCoro::Task<void> SearchKorvState::runInviteCheck(QString code) {
    const auto done = [this] {
        _busy = false;
        Q_EMIT changed();
    };
    if (code.size() != 8) {
        done();
        alert(QStringLiteral("caution_wait_label"), QStringLiteral("invite_code_length_guide"));
        co_return;
    }
    const QString me = myCode();
    inviteCodeList().clear();
    // The server alone decides whether the code is good; nothing joins or
    // signs in here without its answer.
    const QString asking = me == QLatin1String("0") ? QString() : me;
    const QList<InviteCode> answer = co_await group_pages::awaitFor(
        this, [](QString user, QString c) -> QCoro::Task<QList<InviteCode>> {
            try {
                const std::unique_ptr<HttpHelper> client = HttpHelper::create();
                co_return co_await client->ckInviteCode(user, c);
            } catch (...) {
                qaivDebugPrint(QStringLiteral("[GROUP_SEARCH] 초대코드 확인 실패: ") +
                               korv::errorText(std::current_exception()));
                co_return QList<InviteCode>();
            }
        }(asking, code));
    inviteCodeList() = answer;
    if (answer.isEmpty()) {
        alert(QStringLiteral("caution_wait_label"), QStringLiteral("invite_code_invalid"));
        done();
        co_return;
    }
    const InviteCode record = answer.first();
    logInviteJoinServerFlags(record);
    const QString result = record.resultcode;
    if (result == QLatin1String("0")) {
        bool signedIn = false;
        if (me == QLatin1String("0") && record.usercode != QLatin1String("0")) {
            // Signing in as the invited member belongs to the invitation
            // sign-in, which is not built: nobody is signed in here.
            qaivDebugPrint(QStringLiteral("[WIRING] not wired: loginProcessing (invitation sign-in)"));
            if (_context) {
                korv::runDetached(lib_korv_ui::showKorvAdaptiveAlert(_context, QString(), QString(),
                                                                     QStringLiteral("login_failed_msg")),
                                  "invite sign-in failed");
            }
        }
        const QString text = appendInviteJoinNotice(
            getLocalizedLabelWithParams(QStringLiteral("search_welcome_group_open"),
                                        {{QStringLiteral("name"), record.invitationname},
                                         {QStringLiteral("groupName"), record.groupname}}),
            record);
        auto closed = alertUntilClosed(_context, text);
        done();
        co_await closed->wait(this);
        co_await afterJoin(signedIn);
        co_return;
    }
    if (result == QLatin1String("1")) {
        alert(QStringLiteral("caution_wait_label"), QStringLiteral("invite_code_invalid"));
        done();
        co_return;
    }
    if (result == QLatin1String("3")) {
        alert(QStringLiteral("caution_wait_label"), QStringLiteral("invite_own_code_blocked"));
        done();
        co_return;
    }
    if (result != QLatin1String("2")) {
        done();
        co_return;
    }
    // A related member was registered with the inviter.
    auto& session = KORV_INTERFACE_PROVIDER::instance();
    const QList<std::shared_ptr<User>> inviters = co_await group_pages::awaitFor(
        this, [](QString g, QString u) -> QCoro::Task<QList<std::shared_ptr<User>>> {
            try {
                co_return co_await KORV_INTERFACE_PROVIDER::instance().checkAndSetupUserPool(g, u);
            } catch (...) {
                qaivDebugPrint(QStringLiteral("[GROUP_SEARCH] 초대자 조회 실패: ") + korv::errorText(std::current_exception()));
                co_return QList<std::shared_ptr<User>>();
            }
        }(record.groupcode, record.invitercode));
    const auto mine = session.getUserGroup(record.groupcode);
    if (!mine.isEmpty() && mine.first()) {
        korv::runDetached(session.updateLoginUserInfo(*mine.first(), session.loginUserInfo()), "invite reload user");
    }
    if (inviters.isEmpty() || !inviters.first()) {
        done();
        co_return;
    }
    const QString text = appendInviteJoinNotice(
        getLocalizedLabelWithParams(QStringLiteral("search_linked_user_registered"),
                                    {{QStringLiteral("inviter"), getUserNameFromInfomation(inviters.first().get())},
                                     {QStringLiteral("groupName"), record.groupname}}),
        record);
    auto closed = alertUntilClosed(_context, text);
    done();
    co_await closed->wait(this);
    Q_EMIT closeRequested();
}

QCoro::Task<void> SearchKorvState::afterJoin(bool signedIn) {
    std::shared_ptr<lib_korv_ui::DialogHandle> progress;
    if (!_loadingShown) {
        _loadingShown = true;
        lib_korv_ui::DialogRequest request;
        request.kind = lib_korv_ui::DialogKind::spinner;
        request.text = getLocalizedLabel(QStringLiteral("common_checking"));
        progress = lib_korv_ui::DialogPresenter::instance().present(_context, request);
    }
    const QString me = myCode();
    co_await group_pages::awaitFor(this, [](bool reloadGroups, QString user) -> QCoro::Task<korv::Unit> {
        auto& session = KORV_INTERFACE_PROVIDER::instance();
        try {
            if (reloadGroups) {
                const QList<GroupMain> groups = co_await model_user::getGroup(user, true);
                QList<std::shared_ptr<GroupMain>> held;
                for (const GroupMain& g : groups) held << std::make_shared<GroupMain>(g);
                co_await session.set_UserGroups_And_Update_UserPool(held, true);
            }
            const KORV_INTERFACE_PROVIDER::LoadAppInitOptions initOptions;
            co_await session.loadAppInitData(initOptions);
            const QString now = session.loginUserInfo().userCode;
            if (!now.isEmpty() && now != QLatin1String("0")) {
                Json signal = screen_presence::placeSignal(QString(), QString(), QStringLiteral("LOGIN_BY_INVITECODE()"));
                signal.erase("appinfo");
                signal.erase("receivers");
                auto& link = KORV_SOCKETSERVICE_PROVIDER::instance();
                link.presenceSignal = signal;
                co_await link.sendInitialSignalToServer(QStringLiteral("grouplist"),
                                                        QStringLiteral("LOGIN_BY_INVITECODE()"));
            }
        } catch (...) {
            qaivDebugPrint(QStringLiteral("[GROUP_SEARCH] 가입 후 갱신 실패(무시): ") + korv::errorText(std::current_exception()));
        }
        co_return korv::Unit{};
    }(!signedIn, me));
    _busy = false;
    _loadingShown = false;
    if (progress) progress->close();
    Q_EMIT changed();
    Q_EMIT groupListRequested();
}

// ---------------------------------------------------------------- screen

SearchKorvScreen::SearchKorvScreen(QWidget* parent) : QWidget(parent), _state(new SearchKorvState(this)) {
    setObjectName(QStringLiteral("SearchKorvScreen"));
    lib_korv_ui::fillWithScreenBackground(*this);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    lib_korv_ui::KorvNavigationBarOptions options;
    options.onCloseEvent = [this] { Q_EMIT closeRequested(); };
    root->addWidget(new lib_korv_ui::KorvNavigationBar(lib_korv_ui::KorvAppBarType::setting,
                                                       getLocalizedLabel(QStringLiteral("search_group_find_create")),
                                                       options, this));
    _scroll = new QScrollArea(this);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _body = new QWidget(_scroll);
    auto* v = new QVBoxLayout(_body);
    v->setContentsMargins(20, 12, 20, 32);
    v->setSpacing(12);
    v->addWidget(buildSearchBox(_body));
    _dynamic = new QWidget(_body);
    _dynamic->setLayout(new QVBoxLayout());
    _dynamic->layout()->setContentsMargins(0, 0, 0, 0);
    v->addWidget(_dynamic);
    v->addWidget(buildInviteBox(_body));
    v->addStretch();
    _scroll->setWidget(_body);
    lib_korv_ui::showSurfaceThrough(_scroll);
    root->addWidget(_scroll, 1);

    connect(_state, &SearchKorvState::changed, this, &SearchKorvScreen::rebuild);
    connect(_state, &SearchKorvState::aboutRequested, this, &SearchKorvScreen::aboutRequested);
    connect(_state, &SearchKorvState::groupListRequested, this, &SearchKorvScreen::groupListRequested);
    connect(_state, &SearchKorvState::closeRequested, this, &SearchKorvScreen::closeRequested);
    rebuild();
}

SearchKorvScreen::~SearchKorvScreen() = default;

void SearchKorvScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (_signalSent) return;
    _signalSent = true;
    QTimer::singleShot(0, this, [this] {
        // The window, not the screen: a context that outlives this screen,
        // so that code showing dialogs later never finds it gone.
        NotificationsProvider::setContext(window());
        screen_presence::announce(SearchKorvState::presenceSignal(), QStringLiteral("SearchKorvScreen"),
                                  QStringLiteral("[GROUP_SEARCH] presence failed: "));
    });
}

QWidget* SearchKorvScreen::buildSearchBox(QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(10);
    auto* row = new QHBoxLayout();
    _searchField = new QLineEdit(box);
    _searchField->setObjectName(QStringLiteral("groupSearchField"));
    _searchField->setPlaceholderText(getLocalizedLabel(QStringLiteral("search_group_hint_c2")));
    _searchField->setFont(korvFont(15));
    _searchField->setMinimumHeight(44);
    _searchField->setStyleSheet(QStringLiteral("QLineEdit{border:1px solid %1;border-radius:12px;padding:0 12px;}")
                                    .arg(KorvTheme::current().onSurfaceAt(0.2).name(QColor::HexArgb)));
    connect(_searchField, &QLineEdit::returnPressed, this, [this] { _state->updateGroupList(_searchField->text()); });
    connect(_searchField, &QLineEdit::textChanged, this, [this](const QString& t) { _clearButton->setVisible(!t.isEmpty()); });
    row->addWidget(_searchField, 1);
    _clearButton = new QToolButton(box);
    _clearButton->setObjectName(QStringLiteral("searchClear"));
    _clearButton->setText(QStringLiteral("✕"));
    _clearButton->setAccessibleName(getLocalizedLabel(QStringLiteral("delete")));
    _clearButton->setAutoRaise(true);
    _clearButton->hide();
    connect(_clearButton, &QToolButton::clicked, this, [this] {
        _searchField->clear();
        _state->clearQuery();
    });
    row->addWidget(_clearButton);
    v->addLayout(row);
    _chips = new QWidget(box);
    _chips->setLayout(new QHBoxLayout());
    _chips->layout()->setContentsMargins(0, 0, 0, 0);
    v->addWidget(_chips);
    return box;
}

QWidget* SearchKorvScreen::buildInviteBox(QWidget* parent) {
    auto* box = new group_pages::GroupCard(parent);
    box->setObjectName(QStringLiteral("inviteHeader"));
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(20, 18, 20, 18);
    v->setSpacing(10);
    auto* title = new QLabel(getLocalizedLabel(QStringLiteral("have_invite_code")), box);
    title->setFont(korvFont(18, QFont::Bold));
    v->addWidget(title);
    auto* prompt = new QLabel(getLocalizedLabel(QStringLiteral("enter_invite_code_prompt")), box);
    prompt->setWordWrap(true);
    prompt->setFont(korvFont(14));
    v->addWidget(prompt);
    auto* label = new QLabel(getLocalizedLabel(QStringLiteral("enter_invite_code")), box);
    label->setFont(korvFont(13, QFont::DemiBold));
    v->addWidget(label);
    auto* row = new QHBoxLayout();
    _inviteField = new QLineEdit(box);
    _inviteField->setObjectName(QStringLiteral("inviteCodeField"));
    _inviteField->setPlaceholderText(getLocalizedLabel(QStringLiteral("enter_invite_code_hint")));
    _inviteField->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,8}")), _inviteField));
    _inviteField->setMaxLength(8);
    _inviteField->setInputMethodHints(Qt::ImhDigitsOnly);
    _inviteField->setFont(korvFont(16));
    _inviteField->setMinimumHeight(44);
    row->addWidget(_inviteField, 1);
    auto* ok = new group_pages::GroupActionButton(getLocalizedLabel(QStringLiteral("ok")),
                                                  {QString(), QColor(0x00, 0x95, 0xFF), true, 44}, box);
    ok->setObjectName(QStringLiteral("inviteOk"));
    ok->setFixedWidth(88);
    _inviteOk = ok;
    const auto strength = [ok, this] {
        // Stronger at eight digits; always pressable.
        const bool full = _inviteField->text().size() == 8;
        ok->setLook(ok->text(), {QString(), full ? QColor(0x00, 0x95, 0xFF) : QColor(0x00, 0x95, 0xFF, 110), true, 44});
    };
    connect(_inviteField, &QLineEdit::textChanged, this, strength);
    strength();
    connect(ok, &QAbstractButton::clicked, this, [this] { _state->checkInviteCode(_inviteField->text()); });
    connect(_inviteField, &QLineEdit::returnPressed, this, [this] { _state->checkInviteCode(_inviteField->text()); });
    row->addWidget(ok);
    v->addLayout(row);
    auto* qr = new group_pages::GroupActionButton(getLocalizedLabel(QStringLiteral("qr_scan_2")),
                                                  {QStringLiteral("qr_code_scanner"), KorvTheme::current().onSurface, false},
                                                  box);
    qr->setObjectName(QStringLiteral("qrScanButton"));
    connect(qr, &QAbstractButton::clicked, this, &SearchKorvScreen::qrScanRequested);
    v->addWidget(qr);
    if (_state->canCreateGroups()) v->addWidget(buildTypeBoard(box));
    return box;
}

QWidget* SearchKorvScreen::buildTypeBoard(QWidget* parent) {
    auto* board = new QWidget(parent);
    board->setObjectName(QStringLiteral("groupTypeBoard"));
    auto* grid = new CardGrid(board);
    const GroupType kinds[] = {GroupType::SCH_ELEMENTARY, GroupType::SCH_MIDDLE, GroupType::SCH_HIGH, GroupType::CORP,
                               GroupType::COMMUNITY};
    for (const GroupType kind : kinds) {
        auto* tile = new KindTile(kindIcon(kind), label(kind), grid);
        tile->setObjectName(QStringLiteral("kind:") + groupTypeName(kind));
        connect(tile, &QAbstractButton::clicked, this,
                [this, kind] { Q_EMIT createGroupRequested(SearchKorvState::creationTemplate(kind)); });
        grid->add(tile);
    }
    auto* add = new KindTile(QStringLiteral("add"), getLocalizedLabel(QStringLiteral("group_type_other_create")), grid);
    add->setObjectName(QStringLiteral("kind:add"));
    connect(add, &QAbstractButton::clicked, this,
            [this] { Q_EMIT createGroupRequested(SearchKorvState::creationTemplate(GroupType::UNDEFINED)); });
    grid->add(add);
    auto* v = new QVBoxLayout(board);
    v->setContentsMargins(0, 8, 0, 0);
    v->addWidget(grid);
    return board;
}

void SearchKorvScreen::rebuild() {
    // History chips.
    QLayout* chipLayout = _chips->layout();
    while (QLayoutItem* item = chipLayout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
    for (const QString& entry : _state->history()) {
        auto* chip = new HistoryChip(entry, _chips);
        connect(chip->query, &QToolButton::clicked, this, [this, entry] {
            _searchField->setText(entry);
            _state->updateGroupList(entry);
        });
        connect(chip->remove, &QToolButton::clicked, this, [this, entry] { _state->_removeSearchHistory(entry); });
        chipLayout->addWidget(chip);
    }
    static_cast<QHBoxLayout*>(chipLayout)->addStretch();
    _chips->setVisible(!_state->history().isEmpty());

    // Below the field: the too-broad notice or the results.
    QLayout* dyn = _dynamic->layout();
    while (QLayoutItem* item = dyn->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
    const bool tooBroad = _state->isTooBroad();
    const bool results = _state->showsSearchHeader();
    if (tooBroad) {
        auto* notice = new QLabel(getLocalizedLabel(QStringLiteral("search_query_too_broad")), _dynamic);
        notice->setObjectName(QStringLiteral("tooBroadNotice"));
        notice->setAlignment(Qt::AlignCenter);
        notice->setWordWrap(true);
        notice->setFont(korvFont(15));
        notice->setContentsMargins(12, 48, 12, 48);
        dyn->addWidget(notice);
    } else if (!_state->results().isEmpty()) {
        auto* grid = new CardGrid(_dynamic);
        grid->setObjectName(QStringLiteral("resultGrid"));
        const QList<GroupMain>& list = _state->results();
        for (int i = 0; i < list.size(); ++i) {
            const GroupMain& g = list.at(i);
            lib_korv_ui::KorvGroupCardConfig config;
            config.groupCode = g.groupCode;
            config.groupName = g.groupName;
            config.displayLine = g.cardDisplayInfo();
            config.image = g.groupImage;
            config.thumbnail = g.groupImageThumb;
            config.key = QStringLiteral("SRCH_GRP_") + g.groupCode;
            config.flexiable_width = 171;
            auto* card = new lib_korv_ui::KorvGroupCardWidget2(config, grid);
            card->setObjectName(config.key);
            connect(card, &lib_korv_ui::KorvGroupCardWidget2::tapped, this, [this, i] { _state->openResult(i); });
            grid->add(card);
        }
        dyn->addWidget(grid);
    }
    _dynamic->setVisible(tooBroad || !_state->results().isEmpty());
    // The invitation header stands in for the results.
    if (auto* invite = _body->findChild<QWidget*>(QStringLiteral("inviteHeader"))) invite->setVisible(!tooBroad && !results);
}

QList<QWidget*> SearchKorvScreen::resultCards() const {
    auto* grid = _dynamic->findChild<CardGrid*>(QStringLiteral("resultGrid"));
    if (!grid) return {};
    return grid->cards();
}

void SearchKorvScreen::mousePressEvent(QMouseEvent* event) {
    // A tap outside the fields takes the keyboard focus away.
    if (QWidget* f = focusWidget()) f->clearFocus();
    QWidget::mousePressEvent(event);
}

void SearchKorvScreen::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        Q_EMIT closeRequested();
        return;
    }
    QWidget::keyPressEvent(event);
}
