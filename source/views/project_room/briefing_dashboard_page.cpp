#include "views/project_room/briefing_dashboard_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "common/debug_log.h"
#include "common/staff_checks.h"
#include "lib_data/localization/korv_localization.h"
#include "library_statusManager/korv_interface_provider.h"
#include "library_widgets/foundation/korv_icons.h"
#include "library_widgets/foundation/korv_theme.h"
#include "library_widgets/korv_dialogs.h"
#include "library_widgets/shell/korv_look.h"
#include "models/project_room_operations.h"
#include "platform/async.h"
#include "services/auth_service/token_store.h"
#include "views/project_room/briefing_card_view.h"
#include "views/project_room/briefing_heatmap.h"
#include "views/project_room/project_room_seams.h"

namespace dashboard_detail {
QString dbLabel(const char* key) { return korv_localization::getLocalizedLabel(QString::fromLatin1(key)); }
QString dbLabelWith(const char* key, const QString& name, const QString& value) {
    return korv_localization::getLocalizedLabelWithParams(QString::fromLatin1(key), {{name, value}});
}
bool isStaff() { return isHALVEK_CREW_RND(KORV_INTERFACE_PROVIDER::instance().loginUserInfo().userCode); }

// "{a: 1, b: x}": the generate answer written out for the result dialog.
QString answerText(const korv::Json& answer) {
    QStringList parts;
    for (auto it = answer.begin(); it != answer.end(); ++it) {
        const QString value = it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString::fromStdString(it->dump());
        parts << QString::fromStdString(it.key()) + QStringLiteral(": ") + value;
    }
    return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
}
// A void task as one that a context-bound wait can take.
QCoro::Task<korv::Unit> dashboardUnitOf(QCoro::Task<void> task) {
    co_await std::move(task);
    co_return korv::Unit{};
}
}  // namespace dashboard_detail

using namespace dashboard_detail;

ProjectRoomBriefingDashboardPage::ProjectRoomBriefingDashboardPage(BriefingDashboardParams params, QWidget* parent)
    : QWidget(parent), _params(std::move(params)) {
    setObjectName(QStringLiteral("ProjectRoomBriefingDashboardPage"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(12, 8, 12, 0);
    _header = buildHeader();
    _column->addWidget(_header);
    _scroll = new QScrollArea(this);
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);  // cards follow the width
    _column->addWidget(_scroll, 1);
    computeSafety();
    rebuild();
    korv::runDetached(load(), "BRIEFING.load");
}

ProjectRoomBriefingDashboardPage::~ProjectRoomBriefingDashboardPage() {
    if (_snack) _snack->close();
}

ProjectRoomBriefingDashboardPage::Body ProjectRoomBriefingDashboardPage::body() const {
    if (_loading) return Body::loading;
    if (_loadFailed) return Body::failed;
    if (_authExpired) return Body::authExpired;
    if (_accessDenied) return Body::accessDenied;
    return _briefings.isEmpty() ? Body::empty : Body::list;
}

void ProjectRoomBriefingDashboardPage::computeSafety() {
    if (_params.messages.isEmpty()) return;
    try {
        const QList<UserPtr> members = _params.room ? _params.room->members : QList<UserPtr>();
        for (const DaySafety& day : briefing_marks::daySafety(members, _params.messages)) {
            _safetyByDay.insert(briefing_marks::dayKey(day.date), day);
        }
        _flaggedHourCells = briefing_marks::flaggedHourCells(_params.messages);
    } catch (const std::exception& e) {
        qaivDebugPrint(QStringLiteral("[BRIEFING] safety marks stopped: ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<void> ProjectRoomBriefingDashboardPage::load(bool isAuthRetry) {
    if (!isAuthRetry) _authRetried = false;
    QPointer<ProjectRoomBriefingDashboardPage> self(this);
    _loadFailed = false;
    _accessDenied = false;
    _authExpired = false;
    rebuild();
    const QString roomCode = _params.room ? _params.room->roomcode : QString();
    try {
        auto briefings = korv::startDetached(model_room::fetchProjectRoomBriefingsResult(roomCode));
        auto activity = korv::startDetached(model_room::fetchProjectRoomActivity(roomCode));
        const ProjectRoomBriefingsResult result = co_await briefings->wait(this);
        const std::optional<ProjectRoomActivity> act = co_await activity->wait(this);
        if (!self) co_return;
        const std::optional<int> status = result.statusCode;
        if (status == 401 && !_authRetried) {
            _authRetried = true;
            auto refresh = korv::startDetached(
                TokenStore::instance().ensureFreshAccess(QStringLiteral("브리핑 401"), true, std::chrono::seconds(10)));
            const TokenRefreshOutcome outcome = co_await refresh->wait(this);
            if (!self) co_return;
            if (outcome == TokenRefreshOutcome::fresh || outcome == TokenRefreshOutcome::reused) {
                co_await load(true);
                co_return;
            }
            if (!(outcome == TokenRefreshOutcome::invalid && TokenStore::instance().sessionConfirmedInvalid)) {
                _loadFailed = true;
                _loading = false;
                rebuild();
                co_return;
            }
        }
        // A fetch that failed (no answer, or a server error) is not the
        // server's list: what is shown stays, and nothing is marked read.
        const bool failedFetch = result.failed || (status && *status != 401 && *status != 403);
        if (failedFetch) {
            qaivDebugPrint(QStringLiteral("[BRIEFING] fetch failed for room ") + roomCode + QStringLiteral(", keeping the list"));
            _loading = false;
            _loadFailed = !_hasShown;
            if (act) _activity = act;
            ++_appliedLoads;
            rebuild();
            emit loadApplied();
            co_return;
        }
        _briefings = result.briefings;
        _hasShown = true;
        _accessDenied = status == 403;
        _authExpired = status == 401;
        _activity = act;
        _loading = false;
        _readDates.clear();
        for (const ProjectRoomBriefing& b : _briefings) {
            if (b.isRead) _readDates.insert(b.date);
        }
        _expandedDates.clear();
        bool focused = false;
        if (_params.briefingDate) {
            for (const ProjectRoomBriefing& b : _briefings) {
                if (b.date == *_params.briefingDate) focused = true;
            }
        }
        if (focused) {
            _expandedDates.insert(*_params.briefingDate);
        } else if (!_briefings.isEmpty()) {
            _expandedDates.insert(_briefings.first().date);
        }
        ++_appliedLoads;
        rebuild();
        if (focused) {
            const QString date = *_params.briefingDate;
            markRead(date);
            // Scroll twice: the second pass lands after late layout changes.
            QTimer::singleShot(0, this, [this, date] { scrollToCard(date, kFirstScrollMs); });
            QTimer::singleShot(550, this, [this, date] { scrollToCard(date, kSecondScrollMs); });
        }
        emit loadApplied();
    } catch (const std::exception& e) {
        qaivDebugPrint(QStringLiteral("[BRIEFING] load failed: ") + QString::fromUtf8(e.what()));
        if (!self) co_return;
        _loadFailed = !_hasShown;
        _loading = false;
        ++_appliedLoads;
        rebuild();
        emit loadApplied();
    }
}

void ProjectRoomBriefingDashboardPage::scrollToCard(const QString& date, int durationMs) {
    const QPointer<QWidget> card = _cardWidgets.value(date);
    if (!card) return;
    QScrollBar* bar = _scroll->verticalScrollBar();
    const int viewport = _scroll->viewport()->height();
    const int target = std::clamp(card->y() - static_cast<int>(viewport * 0.02), bar->minimum(), bar->maximum());
    if (_scrollAnimation) _scrollAnimation->stop();
    auto* anim = new QPropertyAnimation(bar, "value", bar);
    anim->setDuration(durationMs);
    anim->setEasingCurve(QEasingCurve::InOutCubic);
    anim->setStartValue(bar->value());
    anim->setEndValue(target);
    _scrollAnimation = anim;
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

void ProjectRoomBriefingDashboardPage::markRead(const QString& date) {
    if (_readDates.contains(date)) return;
    _readDates.insert(date);
    rebuild();
}

void ProjectRoomBriefingDashboardPage::toggleCard(const QString& date) {
    if (_expandedDates.remove(date)) {
        rebuild();
        return;
    }
    _expandedDates.insert(date);
    markRead(date);
    rebuild();
}

void ProjectRoomBriefingDashboardPage::toggleCounselor(const QString& date) {
    if (!_counselorExpandedDates.remove(date)) _counselorExpandedDates.insert(date);
    if (const QPointer<QWidget> card = _cardWidgets.value(date)) {
        if (auto* section = card->findChild<QWidget*>(QStringLiteral("counselorSection"))) _counselorFrom = {date, section->height()};
    }
    rebuild();
    _counselorFrom.reset();
}

bool ProjectRoomBriefingDashboardPage::allExpanded() const {
    return !_briefings.isEmpty() && _expandedDates.size() >= _briefings.size();
}

void ProjectRoomBriefingDashboardPage::toggleAll() {
    if (allExpanded()) {
        _expandedDates.clear();
    } else {
        for (const ProjectRoomBriefing& b : _briefings) _expandedDates.insert(b.date);
    }
    rebuild();
}

void ProjectRoomBriefingDashboardPage::snack(const QString& text) {
    project_room_ui::replaceSnack(_snack, this, text);
}

QCoro::Task<void> ProjectRoomBriefingDashboardPage::triggerToday() {
    if (_generating || !_params.room) co_return;
    _generating = true;
    rebuild();
    QPointer<ProjectRoomBriefingDashboardPage> self(this);
    auto asked = korv::startDetached(model_room::triggerProjectRoomBriefing(_params.room->roomcode));
    const std::optional<korv::Json> answer = co_await asked->wait(this);
    if (!self) co_return;
    _generating = false;
    rebuild();
    QString message;
    if (!answer) {
        message = dbLabel("briefing_gen_request_failed");
    } else {
        const korv::Json& a = *answer;
        const bool success = a.contains("success") && a["success"].is_boolean() && a["success"].get<bool>();
        const bool skipped = a.contains("skipped");
        const bool noMessages = a.contains("reason") && a["reason"] == "no_messages";
        if (success && !skipped) {
            message = dbLabel("briefing_generated_today");
        } else if (skipped || noMessages) {
            message = dbLabel("briefing_no_conversation_skip");
        } else if (a.contains("success") && a["success"] == false) {
            const QString error = a.contains("error") && a["error"].is_string()
                                      ? QString::fromStdString(a["error"].get<std::string>())
                                      : dbLabel("briefing_check_permission_status");
            message = dbLabelWith("briefing_cannot_generate", QStringLiteral("reason"), error);
        } else {
            message = dbLabel("briefing_generated_today");
        }
    }
    snack(message);
    co_await load();
}

QCoro::Task<void> ProjectRoomBriefingDashboardPage::triggerDate(QString date) {
    if (_generating || !_params.room) co_return;
    _generating = true;
    rebuild();
    QPointer<ProjectRoomBriefingDashboardPage> self(this);
    auto asked = korv::startDetached(model_room::triggerProjectRoomBriefing(_params.room->roomcode, date));
    const std::optional<korv::Json> answer = co_await asked->wait(this);
    if (!self) co_return;
    _generating = false;
    rebuild();
    const QString body = answer ? answerText(*answer) : dbLabel("briefing_request_failed_null");
    auto shown = korv::startDetached(dashboardUnitOf(lib_korv_ui::showKorvAdaptiveAlert(
        this, dbLabelWith("briefing_reanalysis_result_date", QStringLiteral("date"), date), body, QString(),
        QStringLiteral("close"))));
    co_await shown->wait(this);
    if (!self) co_return;
    co_await load();
}

QCoro::Task<void> ProjectRoomBriefingDashboardPage::downloadBriefing(QString date) {
    if (_downloadingDate || !_params.room) co_return;
    const ProjectRoomBriefing* briefing = nullptr;
    for (const ProjectRoomBriefing& b : _briefings) {
        if (b.date == date) briefing = &b;
    }
    if (!briefing) co_return;
    _downloadingDate = date;
    rebuild();
    QPointer<ProjectRoomBriefingDashboardPage> self(this);
    ReportPdfRequest request;
    request.briefings = {*briefing};
    request.groupType = _params.groupType;
    request.includeBriefings = true;
    request.room = _params.room;
    request.includeActivityReport = false;
    try {
        auto built = korv::startDetached(RoomAnalyticsSink::instance().buildReportPdf(request));
        const QByteArray bytes = co_await built->wait(this);
        if (!self) co_return;
        co_await project_room_ui::saveThroughDialog(this, dbLabel("briefing_save_dialog_title"),
                                                    project_room_files::briefingFileName(*_params.room, date), bytes);
    } catch (const std::exception& e) {
        qaivDebugPrint(QStringLiteral("[BRIEFING] PDF save failed: ") + QString::fromUtf8(e.what()));
        if (self) snack(dbLabelWith("briefing_pdf_save_failed", QStringLiteral("error"), QString::fromUtf8(e.what())));
    }
    if (!self) co_return;
    _downloadingDate.reset();
    rebuild();
}

QStringList ProjectRoomBriefingDashboardPage::safetyDetailLines(const DaySafety& day) {
    QStringList lines;
    for (const DaySafetyEntry& e : day.entries) {
        QStringList parts;
        if (e.messageCount > 0) {
            parts << dbLabelWith("briefing_inappropriate_messages", QStringLiteral("count"), QString::number(e.messageCount));
        }
        if (e.imageCount > 0) {
            parts << dbLabelWith("briefing_inappropriate_images", QStringLiteral("count"), QString::number(e.imageCount));
        }
        lines << QStringLiteral("· ") + e.name + QStringLiteral(": ") + parts.join(QStringLiteral(", "));
    }
    return lines;
}

QCoro::Task<void> ProjectRoomBriefingDashboardPage::showSafetyDetail(QString date) {
    if (!_safetyByDay.contains(date)) co_return;
    const QString body = safetyDetailLines(_safetyByDay.value(date)).join(QLatin1Char('\n')) + QStringLiteral("\n\n") +
                         dbLabel("briefing_no_content_shown");
    auto shown = korv::startDetached(dashboardUnitOf(lib_korv_ui::showKorvAdaptiveAlert(
        this, QStringLiteral("briefing_caution_signal_dialog_title"), body, QString(), QStringLiteral("close"))));
    co_await shown->wait(this);
}

// ------------------------------------------------------------------ drawing

QWidget* ProjectRoomBriefingDashboardPage::buildHeader() {
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(4, 4, 4, 8);
    auto* texts = new QVBoxLayout;
    auto* name = new QLabel(header);
    const QString shown = _params.room ? (_params.room->displayRoomName.isEmpty() ? _params.room->roomname
                                                                                  : _params.room->displayRoomName)
                                       : QString();
    name->setText(name->fontMetrics().elidedText(shown, Qt::ElideRight, 420));
    QFont bold = name->font();
    bold.setBold(true);
    bold.setPixelSize(16);
    name->setFont(bold);
    texts->addWidget(name);
    texts->addWidget(new QLabel(dbLabel("briefing_daily_label"), header));
    row->addLayout(texts, 1);
    if (isStaff()) {
        _generateButton = new QPushButton(header);
        _generateButton->setObjectName(QStringLiteral("generateToday"));
        _generateButton->setFixedSize(120, 38);
        QFont f = _generateButton->font();
        f.setPointSize(13);
        _generateButton->setFont(f);
        connect(_generateButton, &QPushButton::clicked, this, [this] { korv::runDetached(triggerToday(), "BRIEFING.today"); });
        row->addWidget(_generateButton);
    }
    return header;
}

QWidget* ProjectRoomBriefingDashboardPage::buildMessageState(const char* icon, const char* title, const char* text) {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("messageState_") + QString::fromLatin1(title));
    auto* v = new QVBoxLayout(box);
    v->addStretch();
    auto* glyph = new QLabel(box);
    glyph->setFont(lib_korv_ui::materialIconFont(40));
    const char32_t codePoint = lib_korv_ui::materialCodePoint(QString::fromLatin1(icon));
    glyph->setText(QString::fromUcs4(&codePoint, 1));
    glyph->setAlignment(Qt::AlignCenter);
    v->addWidget(glyph);
    auto* head = new QLabel(dbLabel(title), box);
    QFont f = head->font();
    f.setBold(true);
    head->setFont(f);
    head->setAlignment(Qt::AlignCenter);
    head->setWordWrap(true);
    v->addWidget(head);
    auto* sub = new QLabel(dbLabel(text), box);
    sub->setAlignment(Qt::AlignCenter);
    sub->setWordWrap(true);
    v->addWidget(sub);
    auto* again = new QPushButton(dbLabel("refresh"), box);
    again->setObjectName(QStringLiteral("reloadBriefings"));
    connect(again, &QPushButton::clicked, this, [this] { korv::runDetached(load(), "BRIEFING.reload"); });
    v->addWidget(again, 0, Qt::AlignHCenter);
    v->addStretch();
    return box;
}

QWidget* ProjectRoomBriefingDashboardPage::buildToolbar() {
    auto* bar = new QWidget;
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch();
    auto* toggle = new QToolButton(bar);
    toggle->setObjectName(QStringLiteral("expandAll"));
    toggle->setText((allExpanded() ? QStringLiteral("⌃ ") : QStringLiteral("⌄ ")) +
                    dbLabel(allExpanded() ? "admin_ctx_collapse_all" : "briefing_expand_all"));
    toggle->setAutoRaise(true);
    connect(toggle, &QToolButton::clicked, this, [this] { toggleAll(); });
    row->addWidget(toggle);
    return bar;
}

void ProjectRoomBriefingDashboardPage::rebuild() {
    if (_generateButton) {
        _generateButton->setText(dbLabel(_generating ? "briefing_generating_ellipsis" : "briefing_generate_today_btn"));
        _generateButton->setEnabled(!_generating);
    }
    const int keepScroll = _scroll->verticalScrollBar()->value();
    _cardWidgets.clear();
    auto* content = new QWidget;
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(0, 0, 0, 12);
    v->setSpacing(10);
    const bool dark = lib_korv_ui::KorvTheme::current().isDark;
    switch (body()) {
    case Body::loading: {
        KorvDotsBounceConfig dots;
        dots.color = lib_korv_ui::KorvTheme::current().onSurface;
        v->addStretch();
        v->addWidget(new KorvDotsBounceIndicator(dots, content), 0, Qt::AlignCenter);
        v->addStretch();
        break;
    }
    case Body::failed:
        v->addWidget(buildMessageState("wifi_off", "briefing_load_failed_title", "briefing_load_failed_sub"), 1);
        break;
    case Body::authExpired:
        v->addWidget(buildMessageState("lock_clock", "briefing_auth_expired_title", "briefing_auth_expired_sub"), 1);
        break;
    case Body::accessDenied:
        v->addWidget(buildMessageState("lock", "briefing_access_denied_title", "briefing_access_denied_sub"), 1);
        break;
    case Body::list:
    case Body::empty: {
        if (_activity && _activity->hasAny()) {
            v->addWidget(new BriefingHeatmapPanel(*_activity, _flaggedHourCells, dark, content));
        }
        if (_briefings.isEmpty()) {
            v->addSpacing(56);
            v->addWidget(buildMessageState("auto_awesome", "briefing_empty_title", "briefing_empty_sub"));
        } else {
            v->addWidget(buildToolbar());
            BriefingCardState state;
            state.isStaff = isStaff();
            state.generating = _generating;
            state.downloadingDate = _downloadingDate;
            state.dark = dark;
            for (const ProjectRoomBriefing& b : _briefings) {
                state.expanded = _expandedDates.contains(b.date);
                state.read = _readDates.contains(b.date);
                state.counselorOpen = _counselorExpandedDates.contains(b.date);
                state.counselorFromHeight.reset();
                if (_counselorFrom && _counselorFrom->first == b.date) state.counselorFromHeight = _counselorFrom->second;
                state.safety = _safetyByDay.contains(b.date) ? std::optional<DaySafety>(_safetyByDay.value(b.date)) : std::nullopt;
                auto* card = new BriefingCardView(b, state, _params.room, content);
                connect(card, &BriefingCardView::toggleRequested, this, [this, d = b.date] { toggleCard(d); });
                connect(card, &BriefingCardView::counselorToggleRequested, this, [this, d = b.date] { toggleCounselor(d); });
                connect(card, &BriefingCardView::saveRequested, this,
                        [this, d = b.date] { korv::runDetached(downloadBriefing(d), "BRIEFING.pdf"); });
                connect(card, &BriefingCardView::reanalyseRequested, this,
                        [this, d = b.date] { korv::runDetached(triggerDate(d), "BRIEFING.date"); });
                connect(card, &BriefingCardView::safetyRequested, this,
                        [this, d = b.date] { korv::runDetached(showSafetyDetail(d), "BRIEFING.safety"); });
                _cardWidgets.insert(b.date, card);
                v->addWidget(card);
            }
        }
        v->addStretch();
        break;
    }
    }
    delete _scroll->takeWidget();
    _scroll->setWidget(content);
    _scroll->verticalScrollBar()->setValue(keepScroll);
}
