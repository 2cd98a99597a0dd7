#pragma once
// The cards of the people rows of the student-record screens: a pick-list row
// whose check box follows the screen's list-card model, and a row of a user
// already in the record, whose check box follows the record and whose right
// click offers removal from the record behind a confirmation.
#include <vector>

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "library_widgets/cards/korv_list_card.h"
#include "library_widgets/menus/korv_context_menu.h"
#include "library_widgets/shell/korv_select_widget.h"

class KorvListCardModel;

// What the rows of a record's users read and do there: the record's check
// states and users, the document on screen, and the removal of one user.
// The student-record layer provides it and emits changed() whenever its
// users, their check states or the document change.
class EdrUserRowSource : public QObject {
    Q_OBJECT
public:
    struct RecordUser {
        QString groupCode;
        QString userCode;
    };
    using QObject::QObject;

    // Keyed by group code "_" user code.
    virtual QHash<QString, bool> checkStates() const = 0;
    // A copy of the record's users.
    virtual QList<RecordUser> userList() const = 0;
    virtual QString currentDocumentCode() const = 0;
    // Deletes the user from the record on the server and on the device;
    // throws when the server refuses.
    virtual QCoro::Task<void> removeEdrUser(QString documentCode, QString groupCode, QString userCode) = 0;

    // The keys whose check state is true.
    QStringList checkedKeys() const;

Q_SIGNALS:
    void changed();
};

class KorvSelectRowCard : public QWidget {
    Q_OBJECT
public:
    // A pick-list row; the check box shows the model's state for the row's key.
    KorvSelectRowCard(KorvSelectRow row, KorvListCardModel* model, QWidget* parent = nullptr);
    // A row of a user already in the record: on a light ground with 5 px
    // above and below; the check box shows the record's state.
    KorvSelectRowCard(KorvSelectRow row, EdrUserRowSource* record, QWidget* parent = nullptr);

    const KorvSelectRow& row() const { return _row; }
    bool isSelectedRow() const { return _record != nullptr; }
    bool isChecked() const;
    // The list card drawn inside, with the check state of now.
    lib_korv_ui::KorvListCardConfig cardConfig() const;
    QSize sizeHint() const override;

    static constexpr int kSelectedRowGap = 5;

Q_SIGNALS:
    // A click, Enter or Space on the row.
    void userTapped(UserPtr user);

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void init();
    QRect cardRect() const;

    KorvSelectRow _row;
    QPointer<KorvListCardModel> _model;
    QPointer<EdrUserRowSource> _record;
};

// The one entry of a selected row's removal menu: "REMOVE_SELECTION" (all
// checked users) while any user of the record is checked, else "REMOVE"
// (this row's user). Its action closes the menu and asks for confirmation.
lib_korv_ui::QaivPopupMenuItem selectedRowRemovalEntry(QWidget* context, EdrUserRowSource* record, UserPtr user);
// Opens the removal menu at the global position.
QCoro::Task<void> showSelectedRowRemovalMenu(QWidget* context, QPoint globalPos, EdrUserRowSource* record,
                                             UserPtr user);

// Asks before removing every checked user of the record from the document.
// The removals are started without waiting; their failures are logged.
QCoro::Task<void> showDeleteSelectedStudentAlert(QWidget* context, EdrUserRowSource* record, QString documentCode);
// Asks before removing the first of the users from the document.
QCoro::Task<void> showDeleteStudentAlert(QWidget* context, EdrUserRowSource* record, QList<UserPtr> users,
                                         QString documentCode);
