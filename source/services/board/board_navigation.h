#pragma once
// Entering the board from outside: a board notification (or an assistant
// answer) opens one article over its group's board tab. The pages themselves
// are reached through BoardPages, which the board screens install.
#include <chrono>
#include <memory>
#include <optional>

#include <QString>
#include <qcoro/qcorotask.h>

#include "common/korv_clock.h"
#include "common/sink_slot.h"
#include "services/board/board_records.h"

class GroupMain;

namespace board {

// The board's pages as the data layer reaches them.
class BoardPages : public SinkSlot<BoardPages> {
public:
    static constexpr const char* kSinkName = "BoardPages";
    virtual ~BoardPages() = default;
    // Shows the group's board tab on the given board with the article on top,
    // scrolled to the comment when one is given.
    virtual QCoro::Task<void> openArticle(std::shared_ptr<GroupMain> group, qint64 boardId, Article article,
                                          std::optional<qint64> commentId);
};

class BoardNotificationNavigator {
public:
    static constexpr std::chrono::milliseconds kDuplicateWindow{2000};

    // Never fails towards its caller; every outcome is logged.
    static QCoro::Task<void> moveToBoardArticle(QString articleId, qint64 boardId, QString groupCode,
                                                std::optional<qint64> commentId = std::nullopt,
                                                QString desc = QString());
    // The article from the server (none when missing or on any failure).
    static QCoro::Task<std::optional<Article>> fetchArticle(QString articleId);
    // Clears the duplicate-call guard (tests).
    static void resetGuard();
};

}  // namespace board
