#pragma once
// One daily briefing on the dashboard: the header (unread dot, day, safety
// badge, save and re-analyse buttons, message count) and, expanded, the whole
// analysis in a fixed order of coloured sections. The card holds no state of
// its own: the dashboard gives it the marks and rebuilds it on a change.
#include <optional>

#include <QFrame>

#include "models/project_room.h"
#include "models/room_main.h"
#include "views/project_room/briefing_marks.h"

class QVBoxLayout;

struct BriefingCardState {
    bool expanded = false;
    bool read = false;
    bool counselorOpen = false;
    // Set on the card whose counselor section was just toggled: the height
    // it had, from which the section animates to its new one.
    std::optional<int> counselorFromHeight;
    bool isStaff = false;
    bool generating = false;
    bool dark = false;
    std::optional<QString> downloadingDate;
    std::optional<DaySafety> safety;
};

class BriefingCardView : public QFrame {
    Q_OBJECT
public:
    BriefingCardView(const ProjectRoomBriefing& briefing, const BriefingCardState& state, RoomMainPtr room,
                     QWidget* parent = nullptr);

Q_SIGNALS:
    void toggleRequested();
    void counselorToggleRequested();
    void saveRequested();
    void reanalyseRequested();
    void safetyRequested();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void addBody(QVBoxLayout* v, const ProjectRoomBriefing& b, const BriefingCardState& s);
    void addCounselor(QVBoxLayout* v, const CounselorOpinion& c, const BriefingCardState& s);
    QWidget* _header = nullptr;
};
