// The schedule button of a live room's bubble and the older bubble's menu
// entry: both read the message through the one extraction and tell the user
// what came of it.
#include <gtest/gtest.h>

#include <QLabel>

#include "lib_data/localization/korv_localization.h"
#include "library_statusManager/schedule_interface_provider.h"
#include "models/chat_message.h"
#include "services/schedule/schedule_extraction_service.h"
#include "support/pools_over_rest_fixture.h"
#include "library_widgets/korv_chat_bubble/korv_chat_bubble.h"
#include "models/user.h"
#include "utils/chat_room_action_screens_app.h"

namespace {

class AppScheduleTap : public korvtest::ChatPoolOverRestTest {
protected:
    void SetUp() override {
        ChatPoolOverRestTest::SetUp();
        addChat(QStringLiteral("55"));
        ScheduleExtractionService::seams().ask = [this](QString, QString, QString,
                                                        QStringList) -> QCoro::Task<korv::rest::Result<QString>> {
            ++asked;
            co_return korv::rest::Result<QString>::success(QStringLiteral(R"({"events":[]})"));
        };
    }
    void TearDown() override {
        ScheduleExtractionService::seams() = {};
        ScheduleExtractionService::clearExtracting();
        SCHEDULE_INTERFACE_PROVIDER::instance().clearAllSchedulesMemory();
        ChatPoolOverRestTest::TearDown();
    }
    int asked = 0;
};

}  // namespace

TEST_F(AppScheduleTap, TheButtonReadsTheMessageAndSaysWhenNothingWasFound) {
    QWidget window;
    window.resize(800, 600);
    window.show();
    const ChatMessagePtr message = msg(900, QStringLiteral("55"), QStringLiteral("8"), QStringLiteral("내일 3시 회의"));
    AppChatRoomActionScreens screens;
    screens.openSchedulesOf(&window, message);
    const auto toasts = [&] {
        return window.findChildren<QLabel*>(QStringLiteral("scheduleFeedbackToast"), Qt::FindDirectChildrenOnly);
    };
    ASSERT_TRUE(korvtest::waitUntil([&] { return !toasts().isEmpty(); }));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(toasts().first()->text(), korv_localization::getLocalizedLabel(QStringLiteral("schedule_none_found")));
}

TEST_F(AppScheduleTap, TheOlderBubblesMenuEntryRunsTheSameExtraction) {
    QWidget window;
    window.resize(800, 600);
    const ChatMessagePtr message = msg(901, QStringLiteral("55"), QStringLiteral("7"), QStringLiteral("내일 3시 회의"));
    korv_chat_bubble::KorvChatBubbleConfig config;
    config.message = message;
    config.userInfo = std::make_shared<User>();
    auto* bubble = new korv_chat_bubble::KorvChatBubble(config, &window);
    window.show();
    const auto toastText = [&] {
        const auto toasts = window.findChildren<QLabel*>(QStringLiteral("scheduleFeedbackToast"), Qt::FindDirectChildrenOnly);
        return toasts.isEmpty() ? QString() : toasts.first()->text();
    };
    const auto label = [](const char* key) { return korv_localization::getLocalizedLabel(QString::fromLatin1(key)); };

    // While another action of the message runs, the user is asked to wait.
    message->isBusy = true;
    bubble->dispatch(QStringLiteral("schedule"));
    ASSERT_TRUE(korvtest::waitUntil([&] { return toastText() == label("searching_schedule_please_wait"); }));
    EXPECT_EQ(asked, 0);

    message->isBusy = false;
    bubble->dispatch(QStringLiteral("schedule"));
    ASSERT_TRUE(korvtest::waitUntil([&] { return toastText() == label("schedule_none_found"); }));
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(message->isBusy);
}
