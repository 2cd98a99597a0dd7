// The schedule button of a live room's bubble: the installed action screens
// read the message for schedules and tell the user what came of it.
#include <gtest/gtest.h>

#include <QLabel>

#include "lib_data/localization/korv_localization.h"
#include "library_statusManager/schedule_interface_provider.h"
#include "models/chat_message.h"
#include "services/schedule/schedule_extraction_service.h"
#include "support/pools_over_rest_fixture.h"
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
