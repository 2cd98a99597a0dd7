#pragma once
// Reads the answer of the all-rooms chat events route, which may be cut short
// (a partial body): the rows that closed are kept, and the insert date of a
// row cut in the middle is read from the text received.
#include <optional>

#include <QList>
#include <QString>

#include "common/korv_clock.h"
#include "common/korv_json.h"

struct AllChatEventsBody {
    QList<korv::Json> rows;
    bool complete = false;
    bool failed = false;
    std::optional<korv::TimePoint> cutRowDate;
};

// A body that is not partial: a JSON list gives its objects, complete; any
// other JSON value fails. A partial body, or one that does not decode, is
// scanned from its "[" object by object; complete only when the closing "]"
// is reached. A first non-blank character other than "[" fails; an empty body
// is neither complete nor failed.
AllChatEventsBody parseAllChatEventsBody(const QString& body, bool partial);
