#pragma once
// A general people picker for one group: who is listed follows the signed-in
// user's type (staff see everyone, students all but others' guardians,
// guardians their own related users), less the excluded codes and types.
// "ok" hands the ticked users over in list order; no audience policy applies.
#include <functional>
#include <memory>

#include <QStringList>
#include <qcoro/qcorotask.h>

#include "views/mobile_main/chat_list/user_pick_list.h"

class KorvPickUserView : public KorvUserPickList {
    Q_OBJECT
public:
    using PickedCallback = std::function<void(QList<UserPtr>)>;

    KorvPickUserView(std::shared_ptr<GroupMain> group, PickedCallback onPicked, QStringList excludedUserCodes,
                     QStringList excludedUserTypes, KorvListCardModel& checkModel, QWidget* parent = nullptr);
    ~KorvPickUserView() override;

    // After the first frame: the group's members in full, the list, then every mark cleared.
    QCoro::Task<void> load() override;
    void updateUserListWholeData();
    // Unticks every listed user and forgets the selection (the count stays).
    void flushCheckState();
    void closeThroughBar() override;

protected:
    void onComplete() override;

private:
    PickedCallback _onPicked;
    QStringList _excludedCodes;
    QStringList _excludedTypes;
};

// Shows the picker as a sheet over the context; completes when it closed.
QCoro::Task<void> showPickUserSheet(QWidget* context, std::shared_ptr<GroupMain> group,
                                    KorvPickUserView::PickedCallback onPicked, QStringList excludedUserCodes,
                                    QStringList excludedUserTypes);
