// A picture sheet of every bubble kind built here, in the light theme and a
// dark palette, in Korean and English, under build/<preset>/widget_snapshots.
#include <gtest/gtest.h>

#include <QTest>

#include "lib_data/localization/korv_localization.h"
#include "library_statusManager/korv_interface_provider.h"
#include "library_widgets/box_cards/box_card_sink.h"
#include "library_widgets/bubbles/box/box_bubble.h"
#include "library_widgets/bubbles/box/box_bubble_sink.h"
#include "library_widgets/bubbles/bubble_frame.h"
#include "library_widgets/bubbles/bubble_translations.h"
#include "library_widgets/bubbles/reaction_sheet.h"
#include "models/user.h"
#include "platform/async.h"
#include "services/chat_message/chat_translation_service.h"
#include "library_widgets/bubbles/bubble_list_model.h"
#include "library_widgets/bubbles/bubble_list_view.h"
#include "library_widgets/bubbles/box_pool_sink.h"
#include "support/task_runner.h"
#include "support/widget_snapshots.h"

using namespace bubbles;

namespace {

BubbleTheme sheetDarkTheme() {
    BubbleTheme t;
    t.myBubbleColor = 0xFF3B6EA5;
    t.otherBubbleColor = 0xFF2C2F36;
    t.otherTextColor = 0xFFECECEC;
    t.linkColor = 0xFF7DB9FF;
    t.highlightBorderColor = 0xFF64B5F6;
    t.timeColor = 0xFFA8A8A8;
    t.senderNameColor = 0xFFBDBDBD;
    t.unreadCountColor = 0xFF7DB9FF;
    t.otherMetaColor = 0xFFE0E0E0;
    t.otherEditedColor = 0xFF64B5F6;
    t.replyTextColor = 0xFFECECEC;
    t.replyNameColor = 0xFF9E9E9E;
    t.replyThumbColor = 0x33FFFFFF;
    t.linkCardColor = 0xFF24272D;
    t.linkCardTitleColor = 0xFFECECEC;
    t.linkCardTextColor = 0xFFB0B0B0;
    t.dateChipColor = 0x40FFFFFF;
    t.dateChipTextColor = 0xFFE0E0E0;
    t.cardColor = 0xFF24272D;
    t.cardIconColor = 0xFF33363D;
    t.cardTextColor = 0xFFECECEC;
    t.cardSubtleColor = 0x99FFFFFF;
    return t;
}

// The list of the model's rows, as tall as they are, in the current theme.
QWidget* sheetListView(BubbleListModel& model, const BubbleTheme& dark) {
    auto* view = new BubbleListView;
    view->bubbleDelegate()->setTheme(lib_korv_ui::KorvTheme::current().isDark ? &dark : nullptr);
    view->setBubbleModel(&model);
    view->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    view->resize(420, 400);
    view->setAttribute(Qt::WA_DontShowOnScreen);
    view->show();  // lays the viewport out at the view's width
    int height = 0;
    for (int row = 0; row < model.rowCount(); ++row)
        height += view->bubbleDelegate()->sizeHint({}, model.index(row)).height();
    view->resize(420, height);
    view->doItemsLayout();
    return view;
}

// Reactions and schedules of the sheet's messages.
struct SheetBottom : BubbleBottomSource {
    QList<BubbleReaction> reactions(const QString&, const QString& msgcode) const override {
        if (msgcode == QStringLiteral("r2")) return {{QStringLiteral("👍"), 2}, {QStringLiteral("✅"), 3}};
        return {};
    }
    BubbleScheduleChip schedules(const QString&, const QString& msgcode) const override {
        if (msgcode == QStringLiteral("r2")) return {2, true, false};
        return {};
    }
    void openReactionSheet(const ChatBubbleData&, QWidget*) override {}
};

korv::TimePoint sheetTime(int day, int hour) {
    const QDateTime local(QDate(2024, 3, day), QTime(hour, 5));
    return korv::TimePoint(std::chrono::milliseconds(local.toMSecsSinceEpoch()));
}

std::vector<BubbleRecord> sheetRecords(bool korean) {
    const auto tr = [korean](const char* ko, const char* en) { return QString::fromUtf8(korean ? ko : en); };
    std::vector<BubbleRecord> rows;
    korv::TimePoint previous{};
    int n = 0;
    const auto add = [&](auto change) {
        ChatBubbleData d;
        d.msgcode = QStringLiteral("r%1").arg(++n);
        d.usercode = QStringLiteral("u2");
        d.userName = tr("김하늘 선생님", "Ms. Kim");
        d.text = tr("내일 현장체험학습 준비물 챙겨 오세요.", "Please bring your things for tomorrow's field trip.");
        d.time = sheetTime(5, 9 + n / 4);
        d.previousTime = n == 1 ? std::optional<korv::TimePoint>() : std::optional<korv::TimePoint>(previous);
        d.timeLabel = tr("오전 9:05", "9:05 AM");
        d.msgVersion = 1;
        change(d);
        previous = d.time;
        rows.push_back(std::make_shared<const ChatBubbleData>(d));
    };
    add([](ChatBubbleData&) {});
    add([&](ChatBubbleData& d) {  // reactions, schedules and replies under it
        d.isSameUserAsPrevious = true;
        d.text = tr("체험학습 일정: 3월 7일 오전 9시 정문 집합", "Trip: March 7, 9 AM at the main gate");
        d.replyCount = 3;
        d.unreadCount = 4;
    });
    add([&](ChatBubbleData& d) {
        d.isMine = true;
        d.text = tr("네, 알겠습니다! 감사합니다 🙏", "Got it, thank you! 🙏");
        d.unreadCount = 1;
    });
    add([&](ChatBubbleData& d) {
        d.isMine = true;
        d.text = QStringLiteral("😀👍🎉");
        d.timeLabel = QStringLiteral("pass");
    });
    add([&](ChatBubbleData& d) {  // reply quote and meta badges
        d.reply = ReplyData{QStringLiteral("r1"), tr("김하늘 선생님", "Ms. Kim"),
                            tr("내일 현장체험학습 준비물\n챙겨 오세요.", "Please bring your things\nfor the trip.")};
        d.text = tr("도시락도 챙겨야 하나요?", "Do we need a lunch box too?");
        d.userName = tr("이도윤 학부모", "Doyun's parent");
        d.usercode = QStringLiteral("u3");
        d.isEdited = true;
        d.piiScore = 72;
    });
    add([&](ChatBubbleData& d) {  // link card
        d.isMine = true;
        d.text = tr("안내문 링크입니다 https://www.school.kr/notice/12", "Here is the notice https://www.school.kr/notice/12");
        LinkItem item;
        item.url = QStringLiteral("https://www.school.kr/notice/12");
        item.title = tr("3월 현장체험학습 안내", "March field trip notice");
        item.description = tr("준비물과 집합 장소, 귀가 시간을 확인해 주세요.", "Check what to bring, where to meet and when we return.");
        d.linkPreview = LinkPreviewData{{item}};
    });
    add([&](ChatBubbleData& d) {  // protected and reported
        d.isProtected = true;
        d.isMyReport = true;
        d.text = tr("격리된 메시지입니다", "This message is quarantined");
    });
    add([&](ChatBubbleData& d) {  // a run of three
        d.bundlePos = BubbleBundlePos::first;
        d.text = tr("첫째 줄", "First line");
        d.onBundleToggle = [] {};
    });
    add([&](ChatBubbleData& d) {
        d.bundlePos = BubbleBundlePos::middle;
        d.text = tr("둘째 줄", "Second line");
    });
    add([&](ChatBubbleData& d) {
        d.bundlePos = BubbleBundlePos::last;
        d.text = tr("셋째 줄", "Third line");
    });
    add([&](ChatBubbleData& d) {  // a long text with its footer, highlighted
        QStringList lines;
        for (int i = 1; i <= 24; ++i) lines << tr("%1번째 안내 사항입니다.", "Notice number %1.").arg(i);
        d.text = lines.join(QLatin1Char('\n'));
        d.isHighlighted = true;
        d.isLastRead = true;
    });
    add([&](ChatBubbleData& d) {  // failed sends
        d.isMine = true;
        d.status = MessageStatus::failed;
        d.text = tr("전송 실패한 메시지", "A message that failed");
    });
    add([&](ChatBubbleData& d) {
        d.isMine = true;
        d.status = MessageStatus::failed;
        d.failureReason = QStringLiteral("KICKED_USER_BLOCKED");
        d.text = tr("차단된 사용자", "Blocked user");
    });
    add([&](ChatBubbleData& d) {  // attachments given by address
        ImageItem image{QStringLiteral("https://cdn.school.kr/a.png")};
        image.fromUrl = true;
        d.type = MessageType::image;
        d.images = ImageAttachmentData{{image}};
        d.text = tr("사진 주소: https://cdn.school.kr/a.png", "Picture: https://cdn.school.kr/a.png");
    });
    add([&](ChatBubbleData& d) {  // unsupported payloads and a legacy preview
        d.msgVersion = 7;
        d.text.clear();
    });
    add([&](ChatBubbleData& d) {
        d.msgVersion = -1;
        d.isMine = true;
        d.text.clear();
    });
    add([&](ChatBubbleData& d) {
        d.msgVersion = 3;
        d.legacyPreview = true;
        d.text = tr("예전 형식으로 보이는 메시지", "Shown in the older form");
    });
    add([&](ChatBubbleData& d) {
        d.type = MessageType::system;
        d.text = tr("박서준 님이 들어왔습니다.", "Seojun Park joined.");
    });
    add([&](ChatBubbleData& d) {
        d.type = MessageType::deleted;
        d.isDeleted = true;
        d.time = sheetTime(6, 8);
    });
    return rows;
}

TEST(BubbleSnapshots, SheetOfEveryKind) {
    SheetBottom bottom;
    setBubbleBottomSource(&bottom);
    static const BubbleTheme dark = sheetDarkTheme();
    for (const bool korean : {true, false}) {
        korv_localization::applyForcedLanguage(korean ? QStringLiteral("ko") : QStringLiteral("en"));
        BubbleListModel model;
        model.setRecords(sheetRecords(korean));
        const QImage light = korvtest::snapshotInBothThemes(korean ? QStringLiteral("bubbles_ko") : QStringLiteral("bubbles_en"),
                                                            [&]() -> QWidget* {
            return sheetListView(model, dark);
        });
        EXPECT_GT(light.height(), 1000);
    }
    korv_localization::applyForcedLanguage(std::nullopt);
    setBubbleBottomSource(nullptr);
}

// --- Box bubbles, a translated text and the reaction sheet ------------------------------

// Boxes of the sheet: a sent box with a gauge, a received one, a form, and
// codes that stay loading, fail or are gone.
struct SheetBoxes : bubbletest::PoolBoxSink {
    std::vector<std::shared_ptr<korv::Completer<box::BoxLookupAnswer>>> held;
    QCoro::Task<box::BoxLookupAnswer> fetchBox(QString code, QString, QString, bool) override {
        if (code == QStringLiteral("gone")) co_return box::BoxLookupAnswer{box::BoxLookupAnswer::Outcome::gone, {}};
        if (code == QStringLiteral("down")) co_return box::BoxLookupAnswer{};
        auto pending = korv::Completer<box::BoxLookupAnswer>::create();
        held.push_back(pending);  // stays loading
        const box::BoxLookupAnswer answer = co_await pending->wait();
        co_return answer;
    }
    QCoro::Task<QList<BoxResponseFacts>> refreshResponses(BoxFacts box, QString, std::chrono::seconds, bool) override {
        co_return box.responseList;
    }
};

struct SheetBoxCards : BoxCardSink {
    SheetBoxes* boxes = nullptr;
    std::optional<BoxFacts> boxOfResponse(const BoxResponseFacts& r) override { return boxes->copiedParent(r); }
    QList<BoxResponseFacts> receivedResponses(const QString& code, const QString& user) override {
        return boxes->pooledResponses(code, user);
    }
    QCoro::Task<QList<BoxResponseFacts>> getResponsesIfStale(BoxFacts box, QString, std::chrono::seconds) override {
        co_return box.responseList;
    }
};

std::vector<BubbleRecord> boxSheetRecords(bool korean, const QString& me) {
    const auto tr = [korean](const char* ko, const char* en) { return QString::fromUtf8(korean ? ko : en); };
    std::vector<BubbleRecord> rows;
    int n = 0;
    const auto add = [&](const QString& boxcode, bool mine, auto change) {
        ChatBubbleData d;
        d.msgcode = QStringLiteral("bx%1").arg(++n);
        d.roomcode = QStringLiteral("r1");
        d.usercode = mine ? me : QStringLiteral("u2");
        d.userName = tr("김하늘 선생님", "Ms. Kim");
        d.isMine = mine;
        d.type = MessageType::boxMessage;
        d.msgVersion = 1;
        d.text = tr("박스를 보냈습니다", "Sent a box");
        d.box = BoxMessageData{boxcode, d.text};
        d.time = sheetTime(5, 10);
        d.previousTime = d.time;
        d.timeLabel = tr("오전 10:05", "10:05 AM");
        change(d);
        rows.push_back(std::make_shared<const ChatBubbleData>(d));
    };
    add(QStringLiteral("sent"), true, [](ChatBubbleData&) {});
    add(QStringLiteral("rcv"), false, [](ChatBubbleData&) {});
    add(QStringLiteral("form"), false, [](ChatBubbleData& d) { d.isSameUserAsPrevious = true; });
    add(QStringLiteral("wait"), false, [](ChatBubbleData& d) { d.isSameUserAsPrevious = true; });
    add(QStringLiteral("down"), false, [](ChatBubbleData& d) { d.isSameUserAsPrevious = true; });
    add(QStringLiteral("gone"), true, [](ChatBubbleData&) {});
    add(QStringLiteral("future"), false, [](ChatBubbleData& d) { d.msgVersion = 3; d.legacyPreview = true; });
    add(QString(), false, [](ChatBubbleData& d) { d.box.reset(); d.isSameUserAsPrevious = true; });
    // A text from another language with its translate control.
    ChatBubbleData text;
    text.msgcode = QStringLiteral("tr1");
    text.usercode = QStringLiteral("u3");
    text.userName = tr("응우옌 학부모", "Nguyen's parent");
    text.text = korean ? QStringLiteral("Cảm ơn cô giáo rất nhiều!") : QStringLiteral("내일 준비물 알려 주셔서 감사합니다!");
    text.time = korv::nowMicros();
    text.previousTime = text.time;
    text.timeLabel = tr("오전 10:06", "10:06 AM");
    text.msgVersion = 1;
    rows.push_back(std::make_shared<const ChatBubbleData>(text));
    // The same kind of text while its translation is fetched: the spinner,
    // and with the words once the fetch takes longer than 1.4 s.
    for (const char* code : {"tr2", "tr3"}) {
        ChatBubbleData busy = text;
        busy.msgcode = QString::fromLatin1(code);
        busy.isSameUserAsPrevious = true;
        rows.push_back(std::make_shared<const ChatBubbleData>(busy));
    }
    return rows;
}

TEST(BubbleSnapshots, SheetOfBoxBubblesTranslationAndReactionSheet) {
    SheetBoxes boxes;
    SheetBoxCards cards;
    cards.boxes = &boxes;
    box::BoxBubbleSink::install(&boxes);
    BoxCardSink::install(&cards);
    const User savedLogin = KORV_INTERFACE_PROVIDER::instance().loginUserInfo();
    User me = savedLogin;
    me.userCode = QStringLiteral("u_me");
    KORV_INTERFACE_PROVIDER::instance().setLoginUserInfo(me);
    setBubbleTranslations(&ChatTranslationBubbles::instance());

    for (const bool korean : {true, false}) {
        korv_localization::applyForcedLanguage(korean ? QStringLiteral("ko") : QStringLiteral("en"));
        const auto tr = [korean](const char* ko, const char* en) { return QString::fromUtf8(korean ? ko : en); };
        boxes.pool.clear();
        boxes.responses.clear();
        BoxFacts sent;
        sent.boxcode = QStringLiteral("sent");
        sent.groupcode = QStringLiteral("g1");
        sent.usercode = me.userCode;
        sent.type = QStringLiteral("BOXMESSAGE");
        sent.status = QStringLiteral("WORKING");
        sent.title = tr("현장체험학습 참가 동의서", "Field trip consent form");
        sent.desc = tr("3월 7일까지 제출해 주세요.", "Please answer by March 7.");
        sent.contents = korv::Json::array({korv::Json{{"bnecessity", true}}});
        sent.insertdate = sheetTime(4, 15);
        sent.moditydate = sheetTime(5, 9);
        sent.receiverUserCodes = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
        for (const auto& [user, status] : {std::pair{"a", "DONE"}, std::pair{"b", "READ"}, std::pair{"c", "UNREAD"}}) {
            BoxResponseFacts r;
            r.boxcode = sent.boxcode;
            r.usercode = QString::fromLatin1(user);
            r.rescode = QStringLiteral("1") + r.usercode;
            r.status = QString::fromLatin1(status);
            sent.responseList << r;
        }
        BoxFacts rcv = sent;
        rcv.boxcode = QStringLiteral("rcv");
        rcv.usercode = QStringLiteral("u2");
        rcv.type = QStringLiteral("RCV_BOXMESSAGE");
        rcv.title = tr("급식 만족도 조사", "Lunch survey");
        BoxResponseFacts mine;
        mine.boxcode = rcv.boxcode;
        mine.usercode = me.userCode;
        mine.rescode = QStringLiteral("77");
        mine.status = QStringLiteral("READ");
        rcv.responseList = {mine};
        BoxFacts form = sent;
        form.boxcode = QStringLiteral("form");
        form.usercode = QStringLiteral("u2");
        form.type = QStringLiteral("FORM_BOXMESSAGE");
        form.title = tr("가정통신문 양식", "Letter home template");
        BoxFacts future = form;
        future.boxcode = QStringLiteral("future");
        future.type = QStringLiteral("BOXMESSAGE");
        boxes.pool << sent << rcv << form << future;
        boxes.responses << mine;

        box::clearBoxBubbleStates();
        // Fetches that never answer: "tr3" has been busy for long, "tr2" just started.
        auto never = korv::Completer<std::optional<QString>>::create();
        ChatTranslationBubbles::instance().setFetch(
            [never](QString, QString, std::optional<QString>, QString) -> QCoro::Task<std::optional<QString>> {
                std::optional<QString> got = co_await never->wait();
                co_return got;
            });
        const QString foreign = korean ? QStringLiteral("Cảm ơn cô giáo rất nhiều!") : QStringLiteral("내일 준비물 알려 주셔서 감사합니다!");
        korv::runDetached(ChatTranslationBubbles::instance().toggle(QStringLiteral("tr3"), foreign), "sheet");
        ASSERT_TRUE(korvtest::waitUntil([] { return ChatTranslationBubbles::instance().isSlow(QStringLiteral("tr3")); }));
        korv::runDetached(ChatTranslationBubbles::instance().toggle(QStringLiteral("tr2"), foreign), "sheet");
        BubbleListModel model;
        model.setRecords(boxSheetRecords(korean, me.userCode));
        static const BubbleTheme dark = sheetDarkTheme();
        korvtest::snapshotInBothThemes(korean ? QStringLiteral("bubbles_box_ko") : QStringLiteral("bubbles_box_en"),
                                       [&]() -> QWidget* {
            return sheetListView(model, dark);
        });
        never->complete(std::nullopt);
        ChatTranslationBubbles::instance().setFetch({});

        QList<ReactionSheetSection> sections;
        ReactionSheetSection thumbs{QStringLiteral("👍"),
                                    korv_localization::getLocalizedLabelWithParams(
                                        QStringLiteral("person_count"), {{QStringLiteral("count"), QStringLiteral("4")}}),
                                    {}};
        const QStringList names{tr("나", "Me"), tr("김하늘 선생님", "Ms. Kim"), tr("이도윤 학부모", "Doyun's parent"),
                                tr("박서준", "Seojun Park")};
        for (int i = 0; i < names.size(); ++i)
            thumbs.rows << ReactionSheetRow{QStringLiteral("u%1").arg(i), names[i], QString(), i == 0, QString()};
        ReactionSheetSection check{QStringLiteral("✅"), QString(), {thumbs.rows[1], thumbs.rows[3]}};
        korvtest::snapshotInBothThemes(korean ? QStringLiteral("bubbles_reaction_sheet_ko")
                                              : QStringLiteral("bubbles_reaction_sheet_en"),
                                       [&]() -> QWidget* {
            auto* panel = new BubbleReactionSheetPanel(ReactionSheetContext{}, {thumbs, check});
            panel->resize(380, 360);
            return panel;
        });
    }
    box::clearBoxBubbleStates();
    setBubbleTranslations(nullptr);
    korv_localization::applyForcedLanguage(std::nullopt);
    KORV_INTERFACE_PROVIDER::instance().setLoginUserInfo(savedLogin);
    BoxCardSink::install(nullptr);
    box::BoxBubbleSink::install(nullptr);
}

}  // namespace
