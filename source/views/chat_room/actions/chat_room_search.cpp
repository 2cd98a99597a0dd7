#include "views/chat_room/actions/chat_room_search.h"

#include <algorithm>

#include <QDateTime>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimeZone>
#include <QTimer>

#include "common/debug_log.h"
#include "common/korv_time_text.h"
#include "lib_data/localization/korv_localization.h"
#include "library_widgets/foundation/korv_icons.h"
#include "library_widgets/foundation/korv_theme.h"
#include "library_widgets/foundation/korv_ui_foundation.h"
#include "library_widgets/sheets/korv_bottom_sheet.h"
#include "models/chat_message.h"
#include "services/chat_room/chat_message_list_controller.h"
#include "views/mobile_main/calendar_events_example.h"
#include "views/chat_room/actions/chat_room_await.h"

namespace chat_room_actions {

namespace search_detail {

constexpr int kPillHeight = 40;
constexpr int kStripPad = 8;
constexpr int kNavVerticalSpace = 16;
constexpr int kNavSideMargin = 8;
constexpr int kNavButton = 36;
constexpr QRgb kFieldDark = 0xFF26272B, kFieldLight = 0xFFF1F3F5;
constexpr QRgb kIconDark = 0xFF9AA0A6, kIconLight = 0x993C3C43;
constexpr QRgb kTextDark = 0xFFE9EAED;
constexpr QRgb kHintDark = 0xFF9AA0A6, kHintLight = 0xFFBABABA;
constexpr QRgb kNavCircle = 0x50FFFFFF;
constexpr QRgb kAccentDark = 0xFF6FB2FF, kAccentLight = 0xFF1E88E5;

QDateTime localTimeOf(const ChatMessage& m) {
    const korv::TimePoint t = korv::parseDateTime(m.utctime).value_or(korv::nowMicros());
    const qint64 ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(ms).toLocalTime();
}

// A round button drawing one Material icon (or a text), with the focus frame.
class IconButton : public QAbstractButton {
public:
    IconButton(QString icon, QString text, QWidget* parent) : QAbstractButton(parent), _icon(std::move(icon)) {
        setText(text);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(text.isEmpty() ? _icon : text);
    }
    void setIcon(const QString& icon) {
        _icon = icon;
        update();
    }
    const QString& iconName() const { return _icon; }
    QColor fill, ink, disabledInk = QColor(Qt::gray);
    double iconSize = 22;
    QSize sizeHint() const override {
        if (_icon.isEmpty()) return {fontMetrics().horizontalAdvance(text()) + 12, kNavButton};
        return {kNavButton, kNavButton};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor color = isEnabled() ? ink : disabledInk;
        if (fill.isValid() && fill.alpha() > 0) {
            p.setPen(Qt::NoPen);
            p.setBrush(fill);
            p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        }
        if (_icon.isEmpty()) {
            p.setPen(color);
            p.drawText(rect(), Qt::AlignCenter, text());
        } else {
            lib_korv_ui::paintMaterialIcon(p, QRectF(rect()), _icon, color, iconSize);
        }
        if (hasFocus()) lib_korv_ui::paintKorvFocusFrame(p, QRectF(rect()).adjusted(1, 1, -1, -1), height() / 2.0);
    }

private:
    QString _icon;
};

}  // namespace search_detail

using search_detail::IconButton;

// ---- search bar

ChatSearchBarV2::ChatSearchBarV2(ChatSearchBarConfig config, QWidget* parent)
    : QWidget(parent), _config(std::move(config)) {
    using namespace search_detail;
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kStripPad + 36, kStripPad, kStripPad, kStripPad);
    row->setSpacing(8);
    _field = new QLineEdit(this);
    _field->setFrame(false);
    _field->setPlaceholderText(roomText("search_chatmessage_hint"));
    _field->setAccessibleName(roomText("search_chatmessage_hint"));
    _field->setFixedHeight(kPillHeight);
    _field->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    _trailing = new IconButton(QStringLiteral("calendar_today"), QString(), this);
    _trailing->setFixedSize(kPillHeight - 4, kPillHeight - 4);
    _close = new IconButton(QStringLiteral("close"), QString(), this);
    _close->setAccessibleName(roomText("close"));
    _close->setFixedSize(kPillHeight, kPillHeight);
    row->addWidget(_field, 1);
    row->addSpacing(0);
    row->addWidget(_trailing);
    row->addSpacing(12);
    row->addWidget(_close);
    setFixedHeight(kPillHeight + 2 * kStripPad);
    connect(_field, &QLineEdit::textChanged, this, [this](const QString& text) {
        restyle();
        emit changed(text);
    });
    connect(_trailing, &QAbstractButton::clicked, this, [this] {
        if (_field->text().isEmpty()) {
            emit calendarRequested();
        } else {
            handleClear();
        }
    });
    connect(_close, &QAbstractButton::clicked, this, &ChatSearchBarV2::closeRequested);
    restyle();
}

void ChatSearchBarV2::setConfig(ChatSearchBarConfig config) {
    _config = std::move(config);
    restyle();
}

QString ChatSearchBarV2::trailingAction() const {
    return _field->text().isEmpty() ? QStringLiteral("calendar") : QStringLiteral("clear");
}

void ChatSearchBarV2::handleClear() {
    // clear() alone reports the change through textChanged, which is the "" the screen expects.
    _field->clear();
}

void ChatSearchBarV2::restyle() {
    using namespace search_detail;
    const QColor fieldFill = QColor::fromRgba(_config.isDark ? kFieldDark : kFieldLight);
    const QColor icon = QColor::fromRgba(_config.isDark ? kIconDark : kIconLight);
    const QColor text = _config.isDark ? QColor::fromRgba(kTextDark) : QColor(Qt::black);
    const QColor hint = QColor::fromRgba(_config.isDark ? kHintDark : kHintLight);
    QPalette pal = _field->palette();
    pal.setColor(QPalette::Base, fieldFill);
    pal.setColor(QPalette::Text, text);
    pal.setColor(QPalette::PlaceholderText, hint);
    _field->setPalette(pal);
    _field->setFont(lib_korv_ui::korvFont(15));
    auto* trailing = static_cast<IconButton*>(_trailing);
    const bool empty = _field->text().isEmpty();
    trailing->setIcon(empty ? QStringLiteral("calendar_today") : QStringLiteral("cancel"));
    trailing->setAccessibleName(empty ? roomText("calendar") : roomText("clear"));
    trailing->fill = fieldFill;
    trailing->ink = icon;
    auto* close = static_cast<IconButton*>(_close);
    close->fill = fieldFill;
    close->ink = icon;
    update();
}

void ChatSearchBarV2::paintEvent(QPaintEvent*) {
    using namespace search_detail;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), _config.backgroundColor);
    const QColor fieldFill = QColor::fromRgba(_config.isDark ? kFieldDark : kFieldLight);
    const QRect pill(kStripPad, kStripPad, _trailing->geometry().right() + 4 - kStripPad, kPillHeight);
    p.setPen(Qt::NoPen);
    p.setBrush(fieldFill);
    p.drawRoundedRect(pill, kPillHeight / 2.0, kPillHeight / 2.0);
    lib_korv_ui::paintMaterialIcon(p, QRectF(pill.left() + 8, pill.top() + 8, 24, 24), u"search",
                                   QColor::fromRgba(_config.isDark ? kIconDark : kIconLight), 22);
}

void ChatSearchBarV2::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        emit closeRequested();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---- navigation row

ChatSearchNavRow::ChatSearchNavRow(ChatSearchNavConfig config, QWidget* parent) : QWidget(parent) {
    using namespace search_detail;
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kNavSideMargin, kNavVerticalSpace, kNavSideMargin, kNavVerticalSpace);
    _counter = new IconButton(QString(), QString(), this);
    _counter->setFocusPolicy(Qt::NoFocus);  // a text that does nothing
    _date = new IconButton(QString(), QString(), this);
    _older = new IconButton(QStringLiteral("keyboard_arrow_up"), QString(), this);
    _older->setAccessibleName(roomText("chat_search_older"));
    _newer = new IconButton(QStringLiteral("keyboard_arrow_down"), QString(), this);
    _newer->setAccessibleName(roomText("chat_search_newer"));
    row->addWidget(_counter);
    row->addWidget(_date);
    row->addStretch(1);
    row->addWidget(_older);
    row->addStretch(1);
    row->addWidget(_newer);
    row->addStretch(1);
    connect(_older, &QAbstractButton::clicked, this, &ChatSearchNavRow::olderRequested);
    connect(_newer, &QAbstractButton::clicked, this, &ChatSearchNavRow::newerRequested);
    connect(_date, &QAbstractButton::clicked, this, &ChatSearchNavRow::dateTapped);
    setConfig(std::move(config));
}

QString ChatSearchNavRow::counterText() const {
    return QString::number(_config.position) + QLatin1Char('/') + QString::number(_config.total);
}

QSize ChatSearchNavRow::sizeHint() const {
    return {320, search_detail::kNavButton + 2 * search_detail::kNavVerticalSpace};
}

void ChatSearchNavRow::setConfig(ChatSearchNavConfig config) {
    using namespace search_detail;
    _config = std::move(config);
    auto* counter = static_cast<IconButton*>(_counter);
    counter->setText(counterText());
    counter->setFont(lib_korv_ui::korvFont(15));
    counter->ink = QColor(Qt::gray);
    counter->updateGeometry();
    auto* date = static_cast<IconButton*>(_date);
    date->setText(_config.dateLabel);
    date->setAccessibleName(_config.dateLabel);
    date->setFont(lib_korv_ui::korvFont(13));
    date->ink = QColor(Qt::gray);
    date->setEnabled(_config.dateTapEnabled);
    date->disabledInk = QColor(Qt::gray);
    date->updateGeometry();
    const QColor ink = _config.isDark ? QColor(Qt::white) : QColor(Qt::black);
    for (auto [button, enabled] : {std::pair{_older, _config.canGoOlder}, std::pair{_newer, _config.canGoNewer}}) {
        auto* b = static_cast<IconButton*>(button);
        b->fill = QColor::fromRgba(kNavCircle);
        b->ink = ink;
        b->setEnabled(enabled);
    }
    update();
}

void ChatSearchNavRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), _config.backgroundColor);
}

// ---- pure helpers

QDate chatMessageLocalDay(const ChatMessage& m) { return search_detail::localTimeOf(m).date(); }

KorvDayEventMap chatMessageDayEvents(const QList<ChatMessagePtr>& messages) {
    KorvDayEventMap map;
    for (const ChatMessagePtr& m : messages) {
        if (!m || m->msgcode.startsWith(QLatin1String("temporary_code"))) continue;
        const QDate day = chatMessageLocalDay(*m);
        map.append(QDateTime(day, QTime(0, 0), QTimeZone::utc()), Event{m->msgcode});
    }
    return map;
}

std::optional<QString> resolveDateTargetCode(const QList<ChatMessagePtr>& list, QDate day) {
    if (list.isEmpty()) return std::nullopt;
    for (qsizetype i = list.size() - 1; i >= 0; --i) {
        if (chatMessageLocalDay(*list[i]) == day) return list[i]->msgcode;
    }
    for (qsizetype i = list.size() - 1; i >= 0; --i) {
        if (chatMessageLocalDay(*list[i]) > day) return list[i]->msgcode;
    }
    for (const ChatMessagePtr& m : list) {
        if (chatMessageLocalDay(*m) < day) return m->msgcode;
    }
    return std::nullopt;
}

ChatSearchSource ChatSearchSource::of(ChatMessageListController* list) {
    QPointer<ChatMessageListController> guard(list);
    ChatSearchSource s;
    s.messages = [list]() -> const QList<ChatMessagePtr>& { return list->messages(); };
    s.matches = [list]() -> const QStringList& { return list->searchMatches(); };
    s.setQuery = [guard](const QString& q) {
        if (guard) guard->setSearchQuery(q);
    };
    s.loadAll = [list] { return list->loadAllForSearch(); };
    s.loadOlderUntil = [list](korv::TimePoint t) { return list->loadOlderUntilDate(t); };
    return s;
}

// ---- the screen's search state

ChatRoomSearch::ChatRoomSearch(ChatSearchSource source, ChatSearchCallbacks callbacks, QObject* parent)
    : QObject(parent), _source(std::move(source)), _cb(std::move(callbacks)) {}

void ChatRoomSearch::rebuild() {
    emit changed();
    if (_cb.requestRebuild) _cb.requestRebuild();
}

int ChatRoomSearch::clampedIndex() const {
    const int n = static_cast<int>(_source.matches().size());
    return n == 0 ? 0 : std::clamp(_matchIndex, 0, n - 1);
}

bool ChatRoomSearch::showsNavRow() const { return _searchMode && !_source.matches().isEmpty(); }

void ChatRoomSearch::enterSearch() {
    _searchMode = true;
    rebuild();
    // Matching covers only the loaded list: bring in the whole history once.
    korv::runDetached(awaitDoneFor(this, _source.loadAll()), "CIF_V2.searchLoadAll");
    QPointer<ChatRoomSearch> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self && self->_cb.focusSearchField) self->_cb.focusSearchField();
    });
}

void ChatRoomSearch::onQueryChanged(const QString& text) {
    _matchIndex = 0;
    _query = text;
    _source.setQuery(text);
    rebuild();
}

void ChatRoomSearch::closeSearch() {
    _source.setQuery(QString());
    _query.clear();
    _matchIndex = 0;
    _searchMode = false;
    rebuild();
}

void ChatRoomSearch::moveMatch(int step) {
    const QStringList& matches = _source.matches();
    if (matches.isEmpty()) return;
    const int target = std::clamp(_matchIndex + step, 0, static_cast<int>(matches.size()) - 1);
    if (target != _matchIndex) {
        _matchIndex = target;
        rebuild();
    }
    // At either end the same match is jumped to (and highlighted) again.
    if (_cb.scrollToMessage) korv::runDetached(_cb.scrollToMessage(matches.at(target)), "CIF_V2.searchJump");
}

ChatMessagePtr ChatRoomSearch::messageByCode(const QString& code) const {
    for (const ChatMessagePtr& m : _source.messages()) {
        if (m && m->msgcode == code) return m;
    }
    return nullptr;
}

QString ChatRoomSearch::formatMatchDate(const ChatMessage& m) const {
    const QDate d = search_detail::localTimeOf(m).date();
    return korv_localization::getLocalizedLabelWithParams(
        QStringLiteral("chat_search_match_date"), {{QStringLiteral("year"), QString::number(d.year())},
                                                   {QStringLiteral("month"), QStringLiteral("%1").arg(d.month(), 2, 10, QLatin1Char('0'))},
                                                   {QStringLiteral("day"), QStringLiteral("%1").arg(d.day(), 2, 10, QLatin1Char('0'))}});
}

ChatSearchNavConfig ChatRoomSearch::navRow(QColor background) const {
    ChatSearchNavConfig c;
    const QStringList& matches = _source.matches();
    const int n = static_cast<int>(matches.size());
    const int current = clampedIndex();
    const ChatMessagePtr m = n > 0 ? messageByCode(matches.at(current)) : nullptr;
    c.position = current + 1;
    c.total = n;
    c.dateLabel = m ? formatMatchDate(*m) : QString();
    c.canGoOlder = current < n - 1;
    c.canGoNewer = current > 0;
    c.dateTapEnabled = n > 0;
    c.backgroundColor = background;
    c.isDark = _cb.isDark && _cb.isDark();
    return c;
}

QCoro::Task<void> ChatRoomSearch::openSearchCalendar(std::optional<QDate> focusDay, bool matchingOnly) {
    co_await awaitDoneFor(this, _source.loadAll());
    QList<ChatMessagePtr> source;
    if (matchingOnly) {
        for (const QString& code : _source.matches()) {
            if (const ChatMessagePtr m = messageByCode(code)) source << m;
        }
    } else {
        source = _source.messages();
    }
    const KorvDayEventMap events = chatMessageDayEvents(source);
    QDate focus = QDate::currentDate();
    if (focusDay) {
        focus = *focusDay;
    } else if (!_source.matches().isEmpty()) {
        if (const ChatMessagePtr m = messageByCode(_source.matches().at(clampedIndex()))) focus = chatMessageLocalDay(*m);
    }
    const bool dark = _cb.isDark && _cb.isDark();
    const QColor accent = QColor::fromRgba(dark ? search_detail::kAccentDark : search_detail::kAccentLight);
    QPointer<ChatRoomSearch> self(this);
    auto onPick = [self](QDate day) -> QCoro::Task<void> {
        if (self) co_await self->jumpToSearchDate(day);
    };
    if (_cb.openCalendar) {
        co_await awaitDoneFor(this, _cb.openCalendar(focus, events, accent, onPick));
        co_return;
    }
    QWidget* ctx = _cb.context ? _cb.context() : nullptr;
    if (!ctx) co_return;
    lib_korv_ui::KorvSheetOptions options;
    options.topCornerRadius = 24;
    lib_korv_ui::KorvSheetBuilder build = [focus, events, accent, onPick](std::function<void(QVariant)> close) -> QWidget* {
            TableEventsCalendarConfig config;
            config.focusDay = focus;
            config.events = events;
            config.markerColor = accent;
            config.onDateSelected = onPick;
            auto* calendar = new TableEventsCalendar(config);
            calendar->setFixedHeight(480);
            QObject::connect(calendar, &TableEventsCalendar::closeRequested, calendar, [close] { close(QVariant()); });
            return calendar;
        };
    auto sheet = lib_korv_ui::showKorvStandardBottomSheet(ctx, std::move(build), options);
    co_await std::move(sheet);
}

QCoro::Task<void> ChatRoomSearch::openDateDividerCalendar(QDate date) {
    if (_dateCalendarOpen) co_return;
    _dateCalendarOpen = true;
    const QDate first(2024, 1, 1);
    const QDate focus = date < first ? first : date;
    QPointer<ChatRoomSearch> self(this);
    try {
        co_await openSearchCalendar(focus, false);
    } catch (...) {
        if (self) self->_dateCalendarOpen = false;
        throw;
    }
    _dateCalendarOpen = false;
}

QCoro::Task<void> ChatRoomSearch::jumpToSearchDate(QDate day) {
    const QDateTime midnight(day, QTime(0, 0));
    const korv::TimePoint at{std::chrono::milliseconds(midnight.toMSecsSinceEpoch())};
    co_await awaitDoneFor(this, _source.loadOlderUntil(at));
    const std::optional<QString> code = resolveDateTargetCode(_source.messages(), day);
    if (code && _cb.scrollToMessage) {
        co_await awaitDoneFor(this, _cb.scrollToMessage(*code));
    }
}

}  // namespace chat_room_actions
