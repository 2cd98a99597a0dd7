#pragma once
// The screens the group home shows in its tabs that belong to other parts of
// the app (the school announcements, the board, school life).
// Those parts install the real object (utils/app_wiring.cpp); until then each
// tab shows a short notice and logs "not wired" once.
#include <QString>

#include "common/sink_slot.h"

class QWidget;
class GroupMain;
class User;

class GroupHomeScreensSink : public SinkSlot<GroupHomeScreensSink> {
public:
    static constexpr const char* kSinkName = "GroupHomeScreensSink";
    virtual ~GroupHomeScreensSink() = default;

    virtual QWidget* announcements(const GroupMain& group, QWidget* parent);
    virtual QWidget* productionBoard(const GroupMain& group, const User& me, QWidget* parent);
    virtual QWidget* schoolLife(const GroupMain& group, QWidget* parent);

    // The notice a tab shows while its screen is not installed.
    static QWidget* unavailableScreen(QWidget* parent);
};
