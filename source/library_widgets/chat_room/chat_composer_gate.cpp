#include "library_widgets/chat_room/chat_composer_gate.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTimeZone>
#include <QVBoxLayout>

#include "common/room_group_context.h"
#include "lib_data/localization/korv_localization.h"
#include "library_statusManager/korv_interface_provider.h"
#include "library_widgets/chat_room/chat_palette.h"
#include "library_widgets/foundation/korv_icons.h"
#include "library_widgets/foundation/korv_theme.h"
#include "models/group/group_type.h"
#include "models/group_main.h"
#include "models/korv_chat_data.h"
#include "models/room_main.h"
#include "models/user.h"

namespace composer_gate_detail {

QString gateLabel(const char* key) { return korv_localization::getLocalizedLabel(QString::fromLatin1(key)); }

// A full-width fill, with its top corners rounded when asked.
class GateStrip : public QWidget {
public:
    GateStrip(const QColor& fill, int height, bool roundedTop, QWidget* parent)
        : QWidget(parent), _fill(fill), _rounded(roundedTop) {
        setFixedHeight(height);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (!_rounded) {
            p.fillRect(rect(), _fill);
            return;
        }
        QPainterPath path;
        const QRectF r(rect());
        path.moveTo(r.bottomLeft());
        path.lineTo(r.left(), r.top() + 16);
        path.quadTo(r.topLeft(), QPointF(r.left() + 16, r.top()));
        path.lineTo(r.right() - 16, r.top());
        path.quadTo(r.topRight(), QPointF(r.right(), r.top() + 16));
        path.lineTo(r.bottomRight());
        path.closeSubpath();
        p.fillPath(path, _fill);
    }

private:
    QColor _fill;
    bool _rounded;
};

QLabel* gateIconLabel(const char* icon, const QColor& color, int size, QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setFont(lib_korv_ui::materialIconFont(size));
    l->setText(QString(QChar(static_cast<char16_t>(lib_korv_ui::materialCodePoint(QString::fromLatin1(icon))))));
    l->setStyleSheet(QStringLiteral("color:%1;").arg(color.name(QColor::HexArgb)));
    return l;
}

QLabel* gateTextLabel(const QString& text, double size, int weight, const QColor& color, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setFont(lib_korv_ui::korvFont(size, weight));
    l->setWordWrap(true);
    l->setStyleSheet(QStringLiteral("color:%1;").arg(color.name(QColor::HexArgb)));
    return l;
}

QColor gateNoticeTextColor(const ChatPalette& palette) {
    return palette.pick(QColor(0xB0, 0xB0, 0xB0), QColor(0x55, 0x55, 0x55));
}

}  // namespace composer_gate_detail

using namespace composer_gate_detail;

QString utcHHmmToLocal(const QString& hhmm, const QDate& localToday) {
    if (!hhmm.contains(QLatin1Char(':'))) return QString();
    const QStringList parts = hhmm.split(QLatin1Char(':'));
    bool hourOk = false;
    bool minuteOk = false;
    const int hour = parts.value(0).trimmed().toInt(&hourOk);
    const int minute = parts.value(1).trimmed().toInt(&minuteOk);
    // An unreadable time shows as a missing one.
    if (!hourOk || !minuteOk || hour < 0 || hour > 23 || minute < 0 || minute > 59) return QString();
    const QDateTime local = QDateTime(localToday, QTime(hour, minute), QTimeZone::utc()).toLocalTime();
    const int h = local.time().hour();
    const int m = local.time().minute();
    const QString period = gateLabel(h >= 12 ? "pm" : "am");
    const int hour12 = h == 0 ? 12 : (h > 12 ? h - 12 : h);
    const QString minuteText = m == 0 ? QString() : QStringLiteral(":%1").arg(m, 2, 10, QLatin1Char('0'));
    return korv_localization::getLocalizedLabelWithParams(
        QStringLiteral("chat_gate_time_of_day"),
        {{QStringLiteral("period"), period}, {QStringLiteral("hour"), QString::number(hour12)},
         {QStringLiteral("minute"), minuteText}});
}

QString notiCommentString(const RoomMain& room) {
    const auto me = room_group_context::meInRoom(room);
    if (!me || !model_user::isTeacher(*me)) return gateLabel("chatroom_notice_only_readonly");
    const auto group = room_group_context::roomGroupOrCurrent(room);
    const GroupType type = group ? group->type : GroupType::UNDEFINED;
    if (isSchoolRelated(type)) return gateLabel("chatroom_notice_only_staff");
    if (type == GroupType::CORP) return gateLabel("chatroom_notice_only_view");
    if (type == GroupType::FAMILY) return gateLabel("chatroom_notice_only_family");
    return gateLabel("chatroom_notice_only_admin");
}

bool isOtherUserBlockedByMe(RoomMain& room) {
    if (room.private_ != QLatin1String("3")) return false;
    auto& session = KORV_INTERFACE_PROVIDER::instance();
    const QString own = session.loginUserInfo().userCode;
    if (room.members.isEmpty()) room.memberSetupCompletion();
    QString partner = QStringLiteral("0");
    for (const UserPtr& u : room.members) {
        if (u && u->userCode != own) {
            partner = u->userCode;
            break;
        }
    }
    if (partner == QLatin1String("0")) {
        for (const QString& code : room.memberCodes) {
            if (code != own) {
                partner = code;
                break;
            }
        }
    }
    if (partner.isEmpty() || partner == QLatin1String("0")) return false;
    return session.isUserBlocked(partner);
}

ComposerGateDecision decideComposerGate(RoomMain& room) {
    using D = ComposerGateDecision;
    D d;
    const bool noChat = !room.isAllowedChat;
    const bool inHours = room_group_context::isRoomWithinAvailableTime(room);
    if (noChat && !room_group_context::isTeacherInRoom(room)) {
        d.body = D::Body::readOnlyBar;
        d.readOnlyText = notiCommentString(room);
        return d;
    }
    if (noChat) {
        d.header = inHours ? D::Header::teacher36 : D::Header::empty36;
        if (inHours) d.headerText = notiCommentString(room);
    } else if (!inHours) {
        d.header = D::Header::empty16;
    }
    if (room.private_ == QLatin1String("1") || inHours) {
        d.body = isOtherUserBlockedByMe(room) ? D::Body::blocked : D::Body::composer;
        return d;
    }
    d.body = D::Body::unavailable;
    if (const auto group = room_group_context::roomGroupOrCurrent(room)) {
        d.groupName = group->groupName;
        d.start = utcHHmmToLocal(group->available_time_start.value_or(QString()));
        d.end = utcHHmmToLocal(group->available_time_end.value_or(QString()));
    }
    return d;
}

// ---- the widget

ChatComposerGate::ChatComposerGate(ChatComposerGateConfig config, QWidget* parent)
    : QWidget(parent), _config(std::move(config)), _composer(_config.composer) {
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
    if (_composer) _composer->setParent(this);
    if (_composer) _composer->hide();
    connect(&KORV_INTERFACE_PROVIDER::instance(), &KORV_INTERFACE_PROVIDER::changed, this, &ChatComposerGate::refresh);
    refresh();
}

const ChatPalette& ChatComposerGate::_palette() const {
    return _config.palette ? *_config.palette : currentChatPalette();
}

void ChatComposerGate::setBottomInset(int inset) {
    _bottomInset = inset;
    _built = false;
    refresh();
}

void ChatComposerGate::showEvent(QShowEvent* event) {
    refresh();
    QWidget::showEvent(event);
}

void ChatComposerGate::refresh() {
    const RoomMainPtr room = _config.chatData ? _config.chatData->getRoomInfo() : nullptr;
    if (!room) return;
    const ComposerGateDecision next = decideComposerGate(*room);
    if (_built && next == _decision) return;
    _decision = next;
    _rebuild();
}

void ChatComposerGate::_rebuild() {
    using D = ComposerGateDecision;
    _built = true;
    // Everything but the composer goes; the composer is kept for the next time.
    while (QLayoutItem* item = _column->takeAt(0)) {
        if (QWidget* w = item->widget(); w && w != _composer) w->deleteLater();
        delete item;
    }
    if (_composer) _composer->hide();
    const ChatPalette& palette = _palette();
    const QColor noticeBg = _config.noticeBackground.isValid() ? _config.noticeBackground : QColor::fromRgba(palette.chromeBg);
    const QColor textColor = gateNoticeTextColor(palette);
    const QFont noticeFont = lib_korv_ui::korvFont(10);

    const auto bottomStrip = [&] { _column->addWidget(new GateStrip(noticeBg, _bottomInset + 5, false, this)); };

    if (_decision.body == D::Body::readOnlyBar) {
        auto* bar = new QWidget(this);
        bar->setObjectName(QStringLiteral("gate-readonly"));
        bar->setFixedHeight(48 + _bottomInset);
        bar->setAutoFillBackground(true);
        QPalette pal = bar->palette();
        pal.setColor(QPalette::Window, noticeBg);
        bar->setPalette(pal);
        auto* row = new QHBoxLayout(bar);
        row->setContentsMargins(12, 0, 12, _bottomInset);
        auto* text = new QLabel(_decision.readOnlyText, bar);
        text->setFont(noticeFont);
        text->setAlignment(Qt::AlignCenter);
        text->setStyleSheet(QStringLiteral("color:%1;").arg(textColor.name(QColor::HexArgb)));
        row->addWidget(text);
        _column->addWidget(bar);
        return;
    }

    if (_decision.header != D::Header::none) {
        const int height = _decision.header == D::Header::empty16 ? 16 : 36;
        auto* header = new GateStrip(noticeBg, height, true, this);
        header->setObjectName(QStringLiteral("gate-header"));
        if (_decision.header == D::Header::teacher36) {
            auto* row = new QHBoxLayout(header);
            row->setContentsMargins(12, 0, 12, 0);
            row->setSpacing(5);
            row->addStretch();
            row->addWidget(gateIconLabel("forum", QColor(0x9E, 0x9E, 0x9E), 14, header));
            auto* text = new QLabel(_decision.headerText, header);
            text->setFont(noticeFont);
            text->setStyleSheet(QStringLiteral("color:%1;").arg(textColor.name(QColor::HexArgb)));
            row->addWidget(text);
            row->addStretch();
        }
        _column->addWidget(header);
    }

    const auto shell = [&](const char* icon, QWidget* content, const char* name) {
        auto* box = new GateStrip(noticeBg, 0, false, this);
        box->setMinimumHeight(0);
        box->setMaximumHeight(QWIDGETSIZE_MAX);
        box->setObjectName(QString::fromLatin1(name));
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(20, 14, 20, _bottomInset + 24);
        row->setSpacing(12);
        row->addWidget(gateIconLabel(icon, palette.pick(QColor(0xB0, 0xB0, 0xB0), QColor(0x75, 0x75, 0x75)), 28, box), 0,
                       Qt::AlignTop);
        content->setParent(box);
        row->addWidget(content, 1);
        _column->addWidget(box);
    };
    const QColor titleColor = palette.pick(QColor(0xE9, 0xEA, 0xED), QColor(0x33, 0x33, 0x33));

    switch (_decision.body) {
    case D::Body::composer:
        if (_composer) {
            _column->addWidget(_composer);
            _composer->show();
        }
        if (_bottomInset > 0) _column->addWidget(new GateStrip(_config.composerBackground, _bottomInset, false, this));
        break;
    case D::Body::blocked: {
        auto* text = gateTextLabel(gateLabel("chat_input_blocked_notice"), 13, QFont::DemiBold, titleColor, nullptr);
        shell("block", text, "gate-blocked");
        bottomStrip();
        break;
    }
    case D::Body::unavailable: {
        auto* content = new QWidget();
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(3);
        column->addWidget(gateTextLabel(gateLabel("chat_time_not_available"), 13, QFont::DemiBold, titleColor, content));
        column->addWidget(gateTextLabel(korv_localization::getLocalizedLabelWithParams(
                                        QStringLiteral("chat_gate_available_hours"),
                                        {{QStringLiteral("group"), _decision.groupName},
                                         {QStringLiteral("start"), _decision.start},
                                         {QStringLiteral("end"), _decision.end}}),
                                    12, QFont::Normal, textColor, content));
        shell("schedule", content, "gate-unavailable");
        bottomStrip();
        break;
    }
    case D::Body::readOnlyBar: break;
    }
}
