// The people rows' cards, the removal menu of a record's rows and its two
// confirmation dialogs: the right users go, and nobody goes on cancel.
#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "lib_data/localization/korv_localization.h"
#include "library_statusManager/korv_interface_provider.h"
#include "library_widgets/menus/korv_context_menu.h"
#include "library_widgets/shell/korv_select_row_card.h"
#include "models/korv_list_card_model.h"
#include "support/scripted_dialogs.h"
#include "support/task_runner.h"
#include "support/widget_snapshots.h"

using korv_localization::getLocalizedLabel;
using lib_korv_ui::DialogKind;

namespace {

UserPtr recordPerson(const QString& code, const QString& type, const QString& name,
                     const QString& group = QStringLiteral("100")) {
    auto u = std::make_shared<User>();
    u->userCode = code;
    u->userType = type;
    u->groupCode = group;
    u->userName = name;
    return u;
}

// A student record of a few users; removals are recorded, and a removal
// the server refuses throws as the real one does.
class FakeRecord : public EdrUserRowSource {
public:
    QHash<QString, bool> states;
    QList<RecordUser> users;
    QString document = QStringLiteral("EDR-1");
    QStringList removed;  // "document group user"
    QString refuse;       // user code whose removal fails

    QHash<QString, bool> checkStates() const override { return states; }
    QList<RecordUser> userList() const override { return users; }
    QString currentDocumentCode() const override { return document; }
    QCoro::Task<void> removeEdrUser(QString documentCode, QString groupCode, QString userCode) override {
        if (userCode == refuse) throw std::runtime_error("db에 removeUser 삭제 실패");
        removed << documentCode + QLatin1Char(' ') + groupCode + QLatin1Char(' ') + userCode;
        co_return;
    }
    void check(const QString& key, bool on) {
        states[key] = on;
        emit changed();
    }
};

class SelectRowCards : public ::testing::Test {
protected:
    void SetUp() override {
        me = recordPerson(QStringLiteral("7"), QStringLiteral("1"), QStringLiteral("김선생"));
        KORV_INTERFACE_PROVIDER::instance().setLoginUserInfo(*me);
        dialogs = korvtest::ScriptedDialogs::install();
        for (const auto& [code, name] : {std::pair{QStringLiteral("31"), QStringLiteral("이하늘")},
                                         std::pair{QStringLiteral("32"), QStringLiteral("박바다")},
                                         std::pair{QStringLiteral("33"), QStringLiteral("최들")}}) {
            students << recordPerson(code, QStringLiteral("2"), name);
            record.users << EdrUserRowSource::RecordUser{QStringLiteral("100"), code};
        }
    }
    void TearDown() override {
        korvtest::ScriptedDialogs::uninstall();
        KORV_INTERFACE_PROVIDER::instance().setLoginUserInfo(User());
    }
    KorvSelectWidget generator() const {
        KorvSelectWidget g(*me, {GroupMain(QStringLiteral("100"), {}, {}, QStringLiteral("한빛초"))});
        g.linkedUsers = [](User&) { return QList<UserPtr>{}; };
        return g;
    }
    // Runs the menu entry's action and answers the dialog it opens.
    void chooseAndAnswer(const UserPtr& row, const QString& expectedLabel, const QString& expectedText, int press) {
        const lib_korv_ui::QaivPopupMenuItem entry = selectedRowRemovalEntry(nullptr, &record, row);
        EXPECT_EQ(entry.label, expectedLabel);
        EXPECT_EQ(entry.icon, QStringLiteral("delete_outline"));
        const size_t before = dialogs->shown.size();
        entry.action();
        ASSERT_TRUE(korvtest::waitUntil([&] { return dialogs->shown.size() > before; }));
        const auto dialog = dialogs->shown.back();
        EXPECT_EQ(dialog->request.kind, DialogKind::confirm);
        EXPECT_EQ(dialog->request.title, getLocalizedLabel(QStringLiteral("delete_student_title")));
        EXPECT_EQ(dialog->request.text, getLocalizedLabel(expectedText));
        EXPECT_EQ(dialog->request.buttons, (QStringList{getLocalizedLabel(QStringLiteral("tag_delete_button")),
                                                        getLocalizedLabel(QStringLiteral("cancel"))}));
        dialog->press(press);
        ASSERT_TRUE(korvtest::waitUntil([&] { return dialog->isClosed(); }));
    }

    UserPtr me;
    QList<UserPtr> students;
    FakeRecord record;
    std::shared_ptr<korvtest::ScriptedDialogs> dialogs;
};

TEST_F(SelectRowCards, WithUsersCheckedTheMenuRemovesExactlyTheCheckedOnes) {
    record.states = {{QStringLiteral("100_31"), true}, {QStringLiteral("100_32"), false}, {QStringLiteral("100_33"), true}};
    // Cancel first: nobody goes.
    chooseAndAnswer(students[1], QStringLiteral("REMOVE_SELECTION"), QStringLiteral("delete_selected_students_confirm"), 1);
    EXPECT_TRUE(record.removed.isEmpty());

    // Confirming removes the two checked users, whichever row was clicked.
    chooseAndAnswer(students[1], QStringLiteral("REMOVE_SELECTION"), QStringLiteral("delete_selected_students_confirm"), 0);
    ASSERT_TRUE(korvtest::waitUntil([&] { return record.removed.size() == 2; }));
    EXPECT_EQ(record.removed, (QStringList{QStringLiteral("EDR-1 100 31"), QStringLiteral("EDR-1 100 33")}));
}

TEST_F(SelectRowCards, WithNothingCheckedTheMenuRemovesThatRowAloneAndAFailedRemovalStaysOutOfTheDialog) {
    record.states = {{QStringLiteral("100_31"), false}};
    chooseAndAnswer(students[2], QStringLiteral("REMOVE"), QStringLiteral("delete_student_confirm"), 1);
    EXPECT_TRUE(record.removed.isEmpty());

    chooseAndAnswer(students[2], QStringLiteral("REMOVE"), QStringLiteral("delete_student_confirm"), 0);
    ASSERT_TRUE(korvtest::waitUntil([&] { return !record.removed.isEmpty(); }));
    EXPECT_EQ(record.removed, QStringList{QStringLiteral("EDR-1 100 33")});

    // The server refuses: the dialog has closed already and nothing else goes.
    record.refuse = students[0]->userCode;
    chooseAndAnswer(students[0], QStringLiteral("REMOVE"), QStringLiteral("delete_student_confirm"), 0);
    EXPECT_EQ(record.removed.size(), 1);
}

TEST_F(SelectRowCards, CardsFollowTheirCheckStatesAndOpenTheMenuOnRightClick) {
    KorvListCardModel model;
    const KorvSelectWidget g = generator();
    const QList<QWidget*> cards = g.Gen_KorvOurChatWidget_Cards({{false, students[0]}, {false, me}}, &model);
    ASSERT_EQ(cards.size(), 2);
    auto* pick = qobject_cast<KorvSelectRowCard*>(cards[0]);
    ASSERT_NE(pick, nullptr);
    EXPECT_FALSE(pick->cardConfig().checked);
    model.updateCheckState(QStringLiteral("100_31"), true);
    EXPECT_TRUE(pick->cardConfig().checked);
    EXPECT_EQ(pick->cardConfig().description, QStringLiteral("한빛초"));
    QSignalSpy tapped(pick, &KorvSelectRowCard::userTapped);
    pick->resize(360, pick->sizeHint().height());
    QTest::mouseClick(pick, Qt::LeftButton);
    ASSERT_EQ(tapped.size(), 1);
    EXPECT_EQ(tapped.at(0).at(0).value<UserPtr>(), students[0]);
    qDeleteAll(cards);

    // An empty list: one empty box.
    const QList<QWidget*> none = g.Gen_KorvOurChatWidget_Cards({}, &model);
    ASSERT_EQ(none.size(), 1);
    EXPECT_EQ(qobject_cast<KorvSelectRowCard*>(none[0]), nullptr);
    qDeleteAll(none);

    // A record's row: 5 px above and below, its check box follows the record,
    // a right click opens the removal menu.
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    KorvSelectRowCard* selected = g.Gen_KorvSelectedWidget({true, students[1]}, &record);
    layout->addWidget(selected);
    window.resize(360, 200);
    window.show();
    EXPECT_EQ(selected->sizeHint().height(),
              lib_korv_ui::KorvListCardWidget::sizeHint(selected->cardConfig(), 360).height() + 10);
    record.check(QStringLiteral("100_32"), true);
    EXPECT_TRUE(selected->cardConfig().checked);
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(20, 20), selected->mapToGlobal(QPoint(20, 20)));
    QApplication::sendEvent(selected, &click);
    ASSERT_TRUE(korvtest::waitUntil([] { return lib_korv_ui::korvContextMenu().isOpen(); }));
    lib_korv_ui::korvContextMenu().close();
    ASSERT_TRUE(korvtest::waitUntil([] { return !lib_korv_ui::korvContextMenu().isOpen(); }));
    // A pick-list row offers no removal.
    KorvSelectRowCard plain(g.buildRow({false, students[0]}), &model);
    QApplication::sendEvent(&plain, &click);
    EXPECT_FALSE(lib_korv_ui::korvContextMenu().isOpen());
}

TEST_F(SelectRowCards, Pictures) {
    KorvListCardModel model;
    model.updateCheckState(QStringLiteral("100_31"), true);
    record.states = {{QStringLiteral("100_32"), true}};
    for (const char* lang : {"ko", "en"}) {
        korv_localization::applyForcedLanguage(QString::fromLatin1(lang));
        korvtest::snapshotInBothThemes(QStringLiteral("select_rows_") + QLatin1String(lang), [&] {
            auto* host = new QWidget;
            auto* col = new QVBoxLayout(host);
            col->setContentsMargins(0, 0, 0, 0);
            col->setSpacing(0);
            KorvSelectWidget g = generator();
            const UserPtr parent = recordPerson(QStringLiteral("40"), QStringLiteral("3"), QStringLiteral("이보호"));
            g.linkedUsers = [this, parent](User& u) {
                return u.userCode == parent->userCode ? QList<UserPtr>{students[0], students[1]} : QList<UserPtr>{};
            };
            for (QWidget* card : g.Gen_KorvOurChatWidget_Cards({{false, me}, {true, students[0]}, {false, parent}}, &model)) {
                col->addWidget(card);
            }
            col->addWidget(g.Gen_KorvSelectedWidget({true, students[1]}, &record));
            col->addWidget(g.Gen_KorvSelectedWidget({true, students[2]}, &record));
            host->resize(380, host->sizeHint().height());
            return host;
        });
    }
    korv_localization::detail::resetLanguageState();
}

}  // namespace
