#pragma once
// The form in which the signed-in user edits their own profile in one group:
// name, memo and the school or workplace fields of their kind. Only changed
// fields are sent; success is reported only once the server accepted them,
// and no typed value is ever written to the log.
#include <memory>
#include <optional>

#include <QWidget>
#include <qcoro/qcorotask.h>

#include "common/korv_json.h"
#include "models/group/group_type.h"
#include "models/group_main.h"
#include "models/user.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace user_self_update {

bool isSchool(GroupType type);
bool isFreeGradeInput(GroupType type);
bool isCorpOrChurch(GroupType type);
// (value, shown text) of the grade drop-down; teachers get the empty
// "grade_non_homeroom" choice first.
QList<QPair<QString, QString>> gradeItems(GroupType type, bool teacher);

// What the user typed.
struct Inputs {
    QString name;
    QString memo;
    QString freeGrade;
    std::optional<QString> selectedGrade;
    QString userClass;
    QString number;
    QString dept;
    QString duty;
    QString subject;

    QString sentGrade(GroupType type) const;
};

// "groupcode", "usercode", then each changed field (trimmed) in a fixed order;
// nothing changed when the group forbids editing.
korv::Json changeMap(const GroupMain& group, const User& user, const Inputs& inputs);
bool hasChanges(const korv::Json& changes);
// Copies the sent fields into the record.
void applyChanges(User& user, const korv::Json& changes);

}  // namespace user_self_update

class UserSelfUpdateForm : public QWidget {
    Q_OBJECT
public:
    UserSelfUpdateForm(GroupMain group, std::shared_ptr<User> user, QWidget* parent = nullptr);

    bool isBusy() const { return _busy; }
    user_self_update::Inputs inputs() const;
    // The save button's action; completes when the save has finished.
    QCoro::Task<void> save();

    // Fields, for keyboard order and tests.
    QLineEdit* nameField() const { return _name; }
    QPlainTextEdit* memoField() const { return _memo; }
    QComboBox* gradeBox() const { return _gradeBox; }
    QLineEdit* freeGradeField() const { return _freeGrade; }
    QLineEdit* classField() const { return _class; }
    QLineEdit* numberField() const { return _number; }
    QLineEdit* deptField() const { return _dept; }
    QLineEdit* dutyField() const { return _duty; }
    QLineEdit* subjectField() const { return _subject; }
    QPushButton* saveButton() const { return _saveButton; }
    QLabel* userTypeField() const { return _userType; }

Q_SIGNALS:
    void updated(const korv::Json& changes);
    // A message the form showed (label key), for the owner and tests.
    void messageShown(const QString& key);

private:
    bool validate();
    void showMessage(const QString& key, const QString& text);
    QLineEdit* addLine(const QString& labelKey, bool numbers = false);

    GroupMain _group;
    std::shared_ptr<User> _user;
    QString _userTypeCode;
    bool _busy = false;
    QLabel* _userType = nullptr;
    QLineEdit* _name = nullptr;
    QPlainTextEdit* _memo = nullptr;
    QComboBox* _gradeBox = nullptr;
    QLineEdit* _freeGrade = nullptr;
    QLineEdit* _class = nullptr;
    QLineEdit* _number = nullptr;
    QLineEdit* _dept = nullptr;
    QLineEdit* _duty = nullptr;
    QLineEdit* _subject = nullptr;
    QPushButton* _saveButton = nullptr;
    QList<QPair<QWidget*, QLabel*>> _required;
    class QVBoxLayout* _layout = nullptr;
};
