#include "library_widgets/user_info/user_information_input_form.h"

#include <QComboBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/debug_log.h"
#include "lib_data/localization/korv_localization.h"
#include "library_statusManager/korv_interface_provider.h"
#include "library_widgets/korv_dialogs.h"
#include "models/group/group_role_mapper.h"
#include "models/user_groups.h"
#include "platform/async.h"

namespace user_self_update {

using korv_localization::getLocalizedLabel;

bool isSchool(GroupType type) { return groupTypeName(type).startsWith(QLatin1String("SCH")); }

bool isFreeGradeInput(GroupType type) {
    const QString n = groupTypeName(type);
    return n.contains(QLatin1String("UNIVERSITY")) || n.contains(QLatin1String("INTERNATIONAL")) ||
           n.contains(QLatin1String("ALTERNATIVE"));
}

bool isCorpOrChurch(GroupType type) {
    const QString n = groupTypeName(type);
    return n.startsWith(QLatin1String("CORP")) || n.startsWith(QLatin1String("CHURCH"));
}

QList<QPair<QString, QString>> gradeItems(GroupType type, bool teacher) {
    QList<QPair<QString, QString>> out;
    if (teacher) out.append({QString(), getLocalizedLabel(QStringLiteral("grade_non_homeroom"))});
    const QString n = groupTypeName(type);
    const int last = n.contains(QLatin1String("ELEMENTARY")) || n.contains(QLatin1String("ALTERNATIVE")) ? 6 : 3;
    for (int g = 1; g <= last; ++g) {
        out.append({QString::number(g), korv_localization::getLocalizedLabelWithParams(
                                            QStringLiteral("grade_label"), {{QStringLiteral("n"), QString::number(g)}})});
    }
    return out;
}

QString Inputs::sentGrade(GroupType type) const {
    return isFreeGradeInput(type) ? freeGrade.trimmed() : selectedGrade.value_or(QString()).trimmed();
}

korv::Json changeMap(const GroupMain& group, const User& user, const Inputs& in) {
    korv::Json map = korv::Json::object();
    map["groupcode"] = group.groupCode.toStdString();
    map["usercode"] = user.userCode.toStdString();
    if (!group.isCanEditUserInfo) return map;
    auto put = [&map](const char* key, const QString& typed, const QString& stored) {
        if (typed.trimmed() != stored.trimmed()) map[key] = typed.trimmed().toStdString();
    };
    put("username", in.name, user.userName);
    put("userdesc", in.memo, user.userDesc);
    if (isSchool(group.type)) {
        put("usergrade", in.sentGrade(group.type), user.userGrade);
        put("userclass", in.userClass, user.userClass);
        put("usernumber", in.number, user.userNumber);
    }
    put("userdept", in.dept, user.userDept);
    put("userduty", in.duty, user.userDuty);
    put("subject", in.subject, user.userSubject);
    return map;
}

bool hasChanges(const korv::Json& changes) {
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        if (it.key() != "groupcode" && it.key() != "usercode") return true;
    }
    return false;
}

void applyChanges(User& user, const korv::Json& changes) {
    auto text = [&](const char* key) { return QString::fromStdString(changes.at(key).get<std::string>()); };
    if (changes.contains("username")) user.userName = text("username");
    if (changes.contains("userdesc")) user.userDesc = text("userdesc");
    if (changes.contains("usergrade")) user.userGrade = text("usergrade");
    if (changes.contains("userclass")) user.userClass = text("userclass");
    if (changes.contains("usernumber")) user.userNumber = text("usernumber");
    if (changes.contains("userdept")) user.userDept = text("userdept");
    if (changes.contains("userduty")) user.userDuty = text("userduty");
    if (changes.contains("subject")) user.userSubject = text("subject");
}

}  // namespace user_self_update

using korv_localization::getLocalizedLabel;
using namespace user_self_update;

UserSelfUpdateForm::UserSelfUpdateForm(GroupMain group, std::shared_ptr<User> user, QWidget* parent)
    : QWidget(parent), _group(std::move(group)), _user(std::move(user)) {
    const User& u = *_user;
    _userTypeCode = u.userType.isEmpty() ? QStringLiteral("3") : u.userType;
    const bool canEdit = _group.isCanEditUserInfo;
    _layout = new QVBoxLayout(this);
    _layout->setSpacing(8);

    if (_group.groupCode != KORV_INTERFACE_PROVIDER::instance().loginUserInfo().groupCode) {
        auto* title = new QLabel(_group.groupName, this);
        QFont f = title->font();
        f.setPixelSize(16);
        f.setWeight(QFont::DemiBold);
        title->setFont(f);
        _layout->addWidget(title);
    }
    if (!canEdit) {
        auto* notice = new QLabel(getLocalizedLabel(QStringLiteral("edit_disabled_group_notice")), this);
        notice->setWordWrap(true);
        notice->setStyleSheet(QStringLiteral("color: #FF5252; font-size: 12px;"));
        _layout->addWidget(notice);
    }
    _layout->addWidget(new QLabel(getLocalizedLabel(QStringLiteral("user_type")), this));
    _userType = new QLabel(group_role_mapper::getGroupRoleDisplay(_group.type, userTypeFromCode(_userTypeCode)).roleLabel, this);
    _userType->setAccessibleName(getLocalizedLabel(QStringLiteral("user_type")));
    _layout->addWidget(_userType);

    _name = addLine(QStringLiteral("form_name_required"));
    _name->setText(u.userName);
    _required.append({_name, nullptr});
    _layout->addWidget(new QLabel(getLocalizedLabel(QStringLiteral("status_memo_label")), this));
    _memo = new QPlainTextEdit(u.userDesc, this);
    _memo->setTabChangesFocus(true);
    _memo->setFixedHeight(_memo->fontMetrics().lineSpacing() * 3 + 16);
    _memo->setAccessibleName(getLocalizedLabel(QStringLiteral("status_memo_label")));
    _layout->addWidget(_memo);

    const bool school = isSchool(_group.type);
    const bool student = school && _userTypeCode == QLatin1String("2");
    const bool teacher = school && _userTypeCode == QLatin1String("1");
    auto addGrade = [&](bool required) {
        if (isFreeGradeInput(_group.type)) {
            _freeGrade = addLine(QStringLiteral("grade"));
            _freeGrade->setText(u.userGrade);
            if (required) _required.append({_freeGrade, nullptr});
            return;
        }
        _layout->addWidget(new QLabel(getLocalizedLabel(QStringLiteral("admin_field_grade")), this));
        _gradeBox = new QComboBox(this);
        _gradeBox->setAccessibleName(getLocalizedLabel(QStringLiteral("admin_field_grade")));
        for (const auto& [value, text] : gradeItems(_group.type, !required)) _gradeBox->addItem(text, value);
        const int at = u.userGrade.isEmpty() ? -1 : _gradeBox->findData(u.userGrade);
        _gradeBox->setCurrentIndex(at);
        _gradeBox->setEnabled(canEdit);
        _layout->addWidget(_gradeBox);
        if (required) _required.append({_gradeBox, nullptr});
    };
    if (student) {
        addGrade(true);
        _class = addLine(QStringLiteral("admin_field_class"), true);
        _number = addLine(QStringLiteral("admin_field_number"), true);
        _required.append({_class, nullptr});
        _required.append({_number, nullptr});
    } else if (teacher) {
        _dept = addLine(QStringLiteral("admin_field_department"));
        _duty = addLine(QStringLiteral("position_label"));
        _subject = addLine(QStringLiteral("admin_field_subject"));
        addGrade(false);
        _class = addLine(QStringLiteral("admin_field_class"), true);
    } else if (isCorpOrChurch(_group.type)) {
        _dept = addLine(QStringLiteral("admin_field_department"));
        _duty = addLine(QStringLiteral("position_label"));
    }
    if (_class) _class->setText(u.userClass);
    if (_number) _number->setText(u.userNumber);
    if (_dept) _dept->setText(u.userDept);
    if (_duty) _duty->setText(u.userDuty);
    if (_subject) _subject->setText(u.userSubject);
    for (auto& [field, error] : _required) {
        error = new QLabel(getLocalizedLabel(QStringLiteral("required_field")), this);
        error->setStyleSheet(QStringLiteral("color: #D32F2F; font-size: 11px;"));
        error->hide();
        _layout->insertWidget(_layout->indexOf(field) + 1, error);
    }
    for (QLineEdit* f : findChildren<QLineEdit*>()) f->setReadOnly(!canEdit);
    _memo->setReadOnly(!canEdit);

    _saveButton = new QPushButton(getLocalizedLabel(QStringLiteral("save")), this);
    _saveButton->setMinimumHeight(52);
    _saveButton->setDefault(true);
    _layout->addWidget(_saveButton);
    connect(_saveButton, &QPushButton::clicked, this, [this] { korv::runDetached(save(), "UserSelfUpdateForm.save"); });
}

QLineEdit* UserSelfUpdateForm::addLine(const QString& labelKey, bool numbers) {
    auto* label = new QLabel(getLocalizedLabel(labelKey), this);
    auto* field = new QLineEdit(this);
    label->setBuddy(field);
    field->setAccessibleName(label->text());
    if (numbers) field->setInputMethodHints(Qt::ImhDigitsOnly);
    _layout->addWidget(label);
    _layout->addWidget(field);
    return field;
}

Inputs UserSelfUpdateForm::inputs() const {
    Inputs in;
    in.name = _name->text();
    in.memo = _memo->toPlainText();
    if (_freeGrade) in.freeGrade = _freeGrade->text();
    if (_gradeBox && _gradeBox->currentIndex() >= 0) in.selectedGrade = _gradeBox->currentData().toString();
    if (_class) in.userClass = _class->text();
    if (_number) in.number = _number->text();
    in.dept = _dept ? _dept->text() : _user->userDept;
    in.duty = _duty ? _duty->text() : _user->userDuty;
    in.subject = _subject ? _subject->text() : _user->userSubject;
    if (!_class) in.userClass = _user->userClass;
    if (!_number) in.number = _user->userNumber;
    if (!_freeGrade && !_gradeBox) {
        in.freeGrade = _user->userGrade;
        in.selectedGrade = _user->userGrade;
    }
    return in;
}

bool UserSelfUpdateForm::validate() {
    bool ok = true;
    for (const auto& [field, error] : _required) {
        bool filled = true;
        if (auto* line = qobject_cast<QLineEdit*>(field)) filled = !line->text().trimmed().isEmpty();
        if (auto* box = qobject_cast<QComboBox*>(field)) filled = box->currentIndex() >= 0;
        error->setVisible(!filled);
        ok = ok && filled;
    }
    return ok;
}

void UserSelfUpdateForm::showMessage(const QString& key, const QString& text) {
    lib_korv_ui::showKorvSnackBar(this, text, std::chrono::seconds(2));
    Q_EMIT messageShown(key);
}

namespace user_self_update_detail {
// Built outside the coroutine: g++ 12 rejects braced QStringLiteral lists in coroutine frames.
QString failedText(const QString& error) {
    return korv_localization::getLocalizedLabelWithParams(QStringLiteral("update_failed_with_error"),
                                                          {{QStringLiteral("error"), error}});
}
QList<QPair<QString, QString>> userinfoFields(const QString& body) { return {{QStringLiteral("userinfo"), body}}; }
}  // namespace user_self_update_detail

QCoro::Task<void> UserSelfUpdateForm::save() {
    using namespace user_self_update_detail;
    if (_busy) co_return;
    _busy = true;
    if (!validate()) {
        _busy = false;
        qaivDebugPrint(QStringLiteral("저장 클릭 false2"));
        co_return;
    }
    const korv::Json changes = changeMap(_group, *_user, inputs());
    const bool any = hasChanges(changes);
    qaivDebugPrint(QStringLiteral("hasUpdates: ") + (any ? QStringLiteral("true") : QStringLiteral("false")));
    if (!any) {
        showMessage(QStringLiteral("no_changes_made"), getLocalizedLabel(QStringLiteral("no_changes_made")));
        _busy = false;
        co_return;
    }
    const QString body = QString::fromStdString(changes.dump());
    std::optional<korv::Json> answer;
    try {
        // Named: g++ 12 destroys the temporaries of an await expression twice.
        const auto pending = korv::startDetached(model_user::updateUserInformation(userinfoFields(body)));
        auto waiting = pending->wait(this);
        answer = co_await std::move(waiting);
    } catch (const std::exception& e) {
        _busy = false;
        showMessage(QStringLiteral("update_failed_with_error"), failedText(QString::fromUtf8(e.what())));
        co_return;
    }
    _busy = false;
    if (!answer) {
        // The server refused: the record keeps its values and nothing is reported as saved.
        qaivDebugPrint(QStringLiteral("UserSelfUpdateForm: the server did not accept the profile change"));
        showMessage(QStringLiteral("update_failed_with_error"), failedText(getLocalizedLabel(QStringLiteral("box_action_failed"))));
        co_return;
    }
    applyChanges(*_user, changes);
    if (!_user->userType.isEmpty()) _userTypeCode = _user->userType;
    update();
    Q_EMIT updated(changes);
    showMessage(QStringLiteral("updated"), getLocalizedLabel(QStringLiteral("updated")));
}
