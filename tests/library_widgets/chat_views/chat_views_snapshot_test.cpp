// Renders the chat views to PNG in both themes for a person to look at.
#include <gtest/gtest.h>

#include <QLabel>

#include "lib_data/localization/korv_localization.h"
#include "library_widgets/reply_thread/reply_thread_sheet.h"
#include "library_widgets/swipe_detector/korv_chat_list_slidable.h"
#include "models/chat_message.h"
#include "support/widget_snapshots.h"

namespace {

bool imageHasInk(const QImage& image) {
    const QRgb background = image.pixel(0, 0);
    for (int y = 0; y < image.height(); y += 3) {
        for (int x = 0; x < image.width(); x += 3) {
            if (image.pixel(x, y) != background) return true;
        }
    }
    return false;
}

}  // namespace

TEST(ChatViewsSnapshots, ReplyThreadSheetAndOpenRowSlider) {
    using namespace std::chrono;
    const auto at = time_point_cast<korv::Micros>(sys_days{year{2026} / 3 / 2} + hours{1});
    for (const char* lang : {"en", "ko"}) {
    korv_localization::applyForcedLanguage(QString::fromLatin1(lang));
    const QImage thread = korvtest::snapshotInBothThemes(QStringLiteral("reply_thread_sheet_") + lang, [at] {
        auto parent = std::make_shared<ChatMessage>(std::nullopt, "Field trip forms are due Friday.", "100", "", "T1",
                                                    "R1", "", "U1", at);
        auto first = std::make_shared<ChatMessage>(std::nullopt, "Can I hand it in on Monday?", "101", "", "S1", "R1",
                                                   "", "U2", at + minutes(3));
        first->parent = "100";
        auto second = std::make_shared<ChatMessage>(std::nullopt, "Thanks, sent!", "102", "", "S2", "R1", "",
                                                    "U3", at + minutes(3));
        second->parent = "100";
        auto* sheet = new reply_thread::ReplyThreadSheet({parent, {first, second}, "G1", nullptr, nullptr});
        sheet->resize(420, 520);
        return sheet;
    });
    EXPECT_TRUE(imageHasInk(thread));
    }
    korv_localization::applyForcedLanguage(std::nullopt);

    const QImage row = korvtest::snapshotInBothThemes("chat_list_row_slider_open", [] {
        RoomMain room(QStringLiteral("G1"), {}, {}, {}, QStringLiteral("R1"), {}, {}, QStringLiteral("Room"), {});
        room.mute = true;
        auto* card = new QLabel(QStringLiteral("  3-2 homeroom"));
        auto* slider = new KorvChatListSlidableWraper({card, 0, room, KORVROOMTYPE::personal, QColor(Qt::white)});
        slider->resize(400, 64);
        slider->open();
        return slider;
    });
    EXPECT_TRUE(imageHasInk(row));
}
