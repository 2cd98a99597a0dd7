#pragma once
// The group box window: one window per group and account, opened by the main
// window or, when it runs already, brought forward and handed new-box files.
#include <optional>

#include <QList>
#include <QRect>
#include <QSize>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include "common/korv_json.h"

class GroupMain;
class User;

// The minimum height of a new group box window for an opening window whose
// view is `viewHeight` logical pixels high: 960 scaled by viewHeight / 1080
// (kept between 0.5 and 1), kept between 512 and viewHeight - 40. A view too
// short for that range gets the 512 minimum.
double groupBoxMinimumHeight(double viewHeight);

// The window's frame: 1440 × 1024 centred in the work area and never larger
// than it unless the minimum is: at least 960 wide and groupBoxMinimumHeight
// of the opening view high, from the area's corner when the area is smaller.
// Without an opening view the work area's height stands for it.
struct GroupBoxWindowFrame {
    QRect geometry;
    QSize minimum;
};
GroupBoxWindowFrame groupBoxWindowFrame(const QRect& workArea, std::optional<double> openingViewHeight = std::nullopt);

// What became of new-box files handed to a group box window.
enum class NewBoxHandoff { delivered, busy, failed, windowOpening };

struct GroupBoxWindowResult {
    bool created = false;
    std::optional<int> windowId;
    // The host's live windows right after a new window was created.
    std::optional<QList<int>> windowIds;
    std::optional<NewBoxHandoff> handoff;
};

struct GroupBoxWindowOptions {
    // A box to open from chat, in the chat box request's map form.
    std::optional<korv::Json> chatRequest;
    QStringList newBoxFiles;
};

class GroupBoxWindowLauncher {
public:
    // Opens the group's window for the user, or brings the running one
    // forward. Opens of one group and account at once share one window.
    static QCoro::Task<GroupBoxWindowResult> open(const GroupMain& group, const User& user,
                                                  GroupBoxWindowOptions options = {});
    // The start argument of a new window.
    static QString startArgument(const korv::Json& group, const korv::Json& user, const GroupBoxWindowOptions& options);

    // The logical height of the opening window's view (the main window sets
    // it); none: the work area's height.
    static std::function<std::optional<double>()> openingViewHeight;
    // The pause before a new window is created, in which a logout or an
    // account switch can still call the open off.
    static int createDelayMs;

    static void resetForTesting();
};
