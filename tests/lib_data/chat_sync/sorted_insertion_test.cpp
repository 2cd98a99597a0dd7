#include <gtest/gtest.h>

#include <QRandomGenerator>

#include "lib_data/chat_sync/room_paging.h"
#include "models/chat_message.h"
#include "support/gtest_qt.h"

namespace {

std::shared_ptr<ChatMessage> codeMessage(const QString& code) {
    return std::make_shared<ChatMessage>(std::nullopt, QString(), code, QString(), QString(), QStringLiteral("r"),
                                         QString(), QString());
}

bool temporaryCode(const ChatMessage& m) { return isTemporaryMessageCode(m.msgcode); }

// A target in code order told to hold no temporary entry finds each place by
// galloping: the merge must equal the one that searches the whole rest.
TEST(SortedInsertionTest, GallopingOverAListInCodeOrderMergesAsFullSearch) {
    QRandomGenerator rng(11);
    for (int round = 0; round < 200; ++round) {
        QList<std::shared_ptr<ChatMessage>> target;
        qint64 code = 0;
        const int size = static_cast<int>(rng.bounded(300));
        for (int i = 0; i < size; ++i) {
            code += rng.bounded(3);  // equal codes too
            target << codeMessage(QString::number(code));
        }
        QList<std::shared_ptr<ChatMessage>> incoming;
        const int count = static_cast<int>(rng.bounded(40));
        for (int i = 0; i < count; ++i) {
            incoming << codeMessage(round % 5 == 0 && i == 0 ? QStringLiteral("temporary_code_x")
                                                             : QString::number(rng.bounded(code + 5)));
        }
        QList<std::shared_ptr<ChatMessage>> galloped = target;
        QList<std::shared_ptr<ChatMessage>> searched = target;
        insertSortedByCode(galloped, incoming, &temporaryCode, false);
        insertSortedByCode(searched, incoming, &temporaryCode, true);
        ASSERT_EQ(galloped, searched) << "round " << round;
    }
}

}  // namespace
