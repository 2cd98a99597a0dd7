// What stands at the bottom of the room (composer or notice), the chat-hour
// texts, and the two status chips over the message list.
#include <QDateTime>
#include <QLabel>
#include <QSignalSpy>

#include "lib_data/localization/korv_localization.h"
#include "library_statusManager/korv_group_provider.h"
#include "library_widgets/chat_room/chat_auto_trans_button.h"
#include "library_widgets/chat_room/chat_composer_gate.h"
#include "library_widgets/chat_room/chat_palette.h"
#include "models/group_main.h"
#include "services/pii_masking/auto_scan_banner_state.h"
#include "support/chat_pool_fixture.h"
#include "support/scoped_time_zone.h"
#include "support/test_clock.h"
#include "support/widget_snapshots.h"

namespace {

using D = ComposerGateDecision;

QString l(const char* key) { return korv_localization::getLocalizedLabel(QString::fromLatin1(key)); }

class GateTest : public korvtest::ChatPoolTest {
protected:
    void SetUp() override {
        ChatPoolTest::SetUp();
        group = addGroup(QStringLiteral("100"));
        chat = addChat(QStringLiteral("5"));
        room = chat->getRoomInfo();
        room->private_ = QStringLiteral("0");
        room->memberCodes = {"7", "8"};
        me = addPoolUser(QStringLiteral("100"), QStringLiteral("7"), QStringLiteral("Me"), QStringLiteral("2"));
        addPoolUser(QStringLiteral("100"), QStringLiteral("8"), QStringLiteral("Partner"));
    }
    // Chat hours that exclude (or include) the present moment, as UTC "HH:mm".
    void hours(bool includeNow) {
        const QTime now = QDateTime::currentDateTimeUtc().time();
        group->available_time_start = now.addSecs(includeNow ? -3600 : 3600).toString(QStringLiteral("HH:mm"));
        group->available_time_end = now.addSecs(includeNow ? 3600 : 7200).toString(QStringLiteral("HH:mm"));
    }
    GroupMainPtr group;
    KorvChatDataPtr chat;
    RoomMainPtr room;
    UserPtr me;
};

TEST_F(GateTest, WhatTheBottomShowsForEachKindOfRoom) {
    struct Case {
        const char* what;
        bool allowChat;
        bool teacher;
        bool inHours;
        const char* kind;
        D::Header header;
        D::Body body;
    };
    const Case cases[] = {
        {"notice-only, member", false, false, true, "0", D::Header::none, D::Body::readOnlyBar},
        {"notice-only, teacher, in hours", false, true, true, "0", D::Header::teacher36, D::Body::composer},
        {"notice-only, teacher, outside", false, true, false, "0", D::Header::empty36, D::Body::unavailable},
        {"ordinary, outside", true, false, false, "0", D::Header::empty16, D::Body::unavailable},
        {"own room, outside", true, false, false, "1", D::Header::none, D::Body::composer},
        {"ordinary, in hours", true, false, true, "0", D::Header::none, D::Body::composer},
    };
    for (const Case& k : cases) {
        room->isAllowedChat = k.allowChat;
        signIn(QStringLiteral("7"), QStringLiteral("100"), k.teacher ? QStringLiteral("1") : QStringLiteral("2"));
        room->private_ = QString::fromLatin1(k.kind);
        hours(k.inHours);
        const D d = decideComposerGate(*room);
        EXPECT_EQ(d.header, k.header) << k.what;
        EXPECT_EQ(d.body, k.body) << k.what;
    }
    room->isAllowedChat = false;
    signIn(QStringLiteral("7"), QStringLiteral("100"), QStringLiteral("2"));
    EXPECT_EQ(decideComposerGate(*room).readOnlyText, l("chatroom_notice_only_readonly"));
    signIn(QStringLiteral("7"), QStringLiteral("100"), QStringLiteral("1"));
    hours(true);
    for (const auto& [type, key] : {std::pair{GroupType::FAMILY, "chatroom_notice_only_family"},
                                    std::pair{GroupType::CHURCH, "chatroom_notice_only_admin"},
                                    std::pair{GroupType::SCH_HIGH, "chatroom_notice_only_staff"},
                                    std::pair{GroupType::CORP, "chatroom_notice_only_view"}}) {
        group->type = type;
        EXPECT_EQ(decideComposerGate(*room).headerText, l(key)) << key;
    }
}

TEST_F(GateTest, ABlockedPartnerShowsTheNoticeUntilUnblockedAndHoursWin) {
    room->private_ = QStringLiteral("3");
    hours(true);
    auto& session = KORV_INTERFACE_PROVIDER::instance();
    session.setUserBlockedLocal(QStringLiteral("8"), true);
    auto* composer = new QLabel(QStringLiteral("composer"));
    ChatComposerGate gate({chat, &ChatPalette::light(), composer, Qt::white, QColor(0xEE, 0xEE, 0xEE)});
    EXPECT_EQ(gate.decision().body, D::Body::blocked);
    EXPECT_FALSE(composer->isVisibleTo(&gate));
    korvtest::snapshotInBothThemes(QStringLiteral("chat_composer_gate_blocked"), [&]() -> QWidget* {
        auto* g = new ChatComposerGate({chat, &currentChatPalette(), new QLabel(), Qt::white, QColor()});
        g->resize(420, g->sizeHint().height());
        return g;
    });

    session.setUserBlockedLocal(QStringLiteral("8"), false);  // the provider announces it
    EXPECT_EQ(gate.decision().body, D::Body::composer);
    EXPECT_TRUE(composer->isVisibleTo(&gate));

    session.setUserBlockedLocal(QStringLiteral("8"), true);
    hours(false);
    gate.refresh();
    EXPECT_EQ(gate.decision().body, D::Body::unavailable);
    EXPECT_EQ(gate.decision().groupName, group->groupName);
    korvtest::snapshotInBothThemes(QStringLiteral("chat_composer_gate_hours"), [&]() -> QWidget* {
        auto* g = new ChatComposerGate({chat, &currentChatPalette(), new QLabel(), Qt::white, QColor()});
        g->resize(420, g->sizeHint().height());
        return g;
    });
    session.setUserBlockedLocal(QStringLiteral("8"), false);
}

TEST(GateTime, StoredUtcTimesReadAsLocalTimesOfDay) {
    korvtest::ScopedTimeZone seoul("KST-9");
    const QDate today(2026, 3, 2);
    const auto expected = [](const char* period, int hour, const char* minute) {
        return korv_localization::getLocalizedLabelWithParams(
            QStringLiteral("chat_gate_time_of_day"),
            {{QStringLiteral("period"), l(period)}, {QStringLiteral("hour"), QString::number(hour)},
             {QStringLiteral("minute"), QString::fromLatin1(minute)}});
    };
    EXPECT_EQ(utcHHmmToLocal(QStringLiteral("00:30"), today), expected("am", 9, ":30"));
    EXPECT_EQ(utcHHmmToLocal(QStringLiteral("03:00"), today), expected("pm", 12, ""));
    EXPECT_EQ(utcHHmmToLocal(QStringLiteral("15:00"), today), expected("am", 12, ""));
    for (const char* bad : {"", "1500", "ab:cd", "25:00"}) {
        EXPECT_EQ(utcHHmmToLocal(QString::fromLatin1(bad), today), QString()) << bad;
    }
}

// ---------------------------------------------------------------- status chips

class ScriptedTranslation : public ChatAutoTranslateSink {
public:
    AutoTransButtonState state = AutoTransButtonState::waiting;
    QStringList calls;
    AutoTransButtonState autoTransButtonState(const QString&) override { return state; }
    void stopAutoTranslateByUser(const QString& room) override {
        calls << QStringLiteral("stop ") + room;
        state = AutoTransButtonState::restart;
    }
    void armAutoTranslate(const QString& room, const QString& lang) override {
        calls << QStringLiteral("arm ") + room + QLatin1Char(' ') + lang;
        state = AutoTransButtonState::waiting;
    }
};

TEST(StatusChips, TheTranslateChipStopsAndResumesAndSpinsOnlyWhileRunning) {
    korvtest::TestClock clock;
    ScriptedTranslation service;
    ChatAutoTranslateSink::install(&service);
    ChatAutoTransButtonV2 chip(QStringLiteral("5"), false);
    EXPECT_EQ(chip.objectName(), QStringLiteral("autotrans-waiting"));
    EXPECT_FALSE(chip.isSpinning());
    chip.press();
    EXPECT_EQ(service.calls, QStringList{QStringLiteral("stop 5")});
    EXPECT_EQ(chip.objectName(), QStringLiteral("autotrans-restart"));
    chip.press();
    EXPECT_EQ(service.calls.last(), QStringLiteral("arm 5 ") + korv_localization::currentLangCode());
    EXPECT_EQ(chip.state(), AutoTransButtonState::waiting);

    service.state = AutoTransButtonState::running;
    Q_EMIT ChatAutoTranslateSignals::instance().changed();
    EXPECT_TRUE(chip.isSpinning());
    service.state = AutoTransButtonState::waiting;
    Q_EMIT ChatAutoTranslateSignals::instance().changed();
    EXPECT_FALSE(chip.isSpinning());

    // The activity window closes without any event: the 30-second tick hides the chip.
    service.state = AutoTransButtonState::hidden;
    clock.advance(std::chrono::seconds(30));
    EXPECT_EQ(chip.objectName(), QStringLiteral("autotrans-hidden"));
    ChatAutoTranslateSink::install(nullptr);
}

TEST(StatusChips, TheScanBannerShowsItsOwnRoomsProgress) {
    auto& notifier = AutoScanBannerStateNotifier::instance();
    ChatAutoScanBannerV2 banner(QStringLiteral("5"));
    struct Case {
        AutoScanBannerState state;
        QString label;
        std::optional<double> ratio;
    };
    const QString scan = l("privacy_scan");
    const Case cases[] = {
        {{QStringLiteral("5"), 1, 3, QStringLiteral("scanning")}, scan + QStringLiteral(" 33%"), 1.0 / 3},
        {{QStringLiteral("5"), 2, 3, QStringLiteral("scanning")}, scan + QStringLiteral(" 67%"), 2.0 / 3},
        {{QStringLiteral("5"), 0, 0, QStringLiteral("scanning")}, scan + QStringLiteral(" 0%"), std::nullopt},
        {{QStringLiteral("5"), 3, 3, QStringLiteral("saving")}, l("saving_privacy_scan"), std::nullopt},
        {{QStringLiteral("6"), 1, 3, QStringLiteral("scanning")}, QString(), 1.0 / 3},
        {{QStringLiteral("5"), 1, 3, QStringLiteral("idle")}, QString(), 1.0 / 3},
    };
    for (const Case& k : cases) {
        notifier.setValue(k.state);
        EXPECT_EQ(banner.labelText(), k.label) << k.state.phase.toStdString();
        EXPECT_EQ(banner.shown(), !k.label.isEmpty()) << k.state.phase.toStdString();
        if (!k.label.isEmpty()) {
            ASSERT_EQ(banner.ratio().has_value(), k.ratio.has_value());
            if (k.ratio) EXPECT_DOUBLE_EQ(*banner.ratio(), *k.ratio);
        }
    }
    notifier.setValue({QStringLiteral("5"), 1, 3, QStringLiteral("scanning")});
    korvtest::snapshotInBothThemes(QStringLiteral("chat_room_status_chips"), []() -> QWidget* {
        auto* w = new QWidget();
        auto* chip = new ChatAutoScanBannerV2(QStringLiteral("5"), w);
        chip->move(8, 8);
        w->resize(260, 48);
        return w;
    });
    notifier.setValue({});
}

}  // namespace
