#pragma once
// A dialog presenter for tests: records every dialog the code shows and lets
// the test press its buttons or close it, so that no dialog ever blocks.
#include <memory>
#include <vector>

#include "library_widgets/korv_dialogs.h"

namespace korvtest {

class ScriptedDialog : public lib_korv_ui::DialogHandle {
public:
    lib_korv_ui::DialogRequest request;
    QWidget* context = nullptr;
    // Presses a button, as the user would.
    void press(int index) { notifyPressed(index); }
    // Dismisses it from outside (barrier, Escape); only where the request allows.
    bool dismiss() {
        if (!request.dismissible) return false;
        notifyClosed();
        return true;
    }

protected:
    void doClose() override {}
};

class ScriptedDialogs : public lib_korv_ui::DialogPresenter {
public:
    // Installs a new scripted presenter; uninstall() (or the destructor of the
    // guard below) restores the widget presenter.
    static std::shared_ptr<ScriptedDialogs> install();
    static void uninstall();

    std::shared_ptr<lib_korv_ui::DialogHandle> present(QWidget* context, const lib_korv_ui::DialogRequest& request) override;
    // Answers savePath (none: the user cancels) and counts the asks.
    QCoro::Task<std::optional<QString>> pickSaveFile(QWidget* context, QString title, QString proposedName) override;
    std::optional<QString> savePath;
    // Answers directoryPath (none: the user cancels) and records the titles.
    QCoro::Task<std::optional<QString>> pickDirectory(QWidget* context, QString title) override;
    std::optional<QString> directoryPath;
    QStringList directoryDialogTitles;
    QStringList saveDialogProposals;
    // Presses this button of every confirm dialog as soon as it is shown.
    std::optional<int> answerConfirms;

    std::vector<std::shared_ptr<ScriptedDialog>> shown;
    // The dialogs of a kind that are still open.
    std::vector<std::shared_ptr<ScriptedDialog>> open(lib_korv_ui::DialogKind kind) const;
    std::vector<std::shared_ptr<ScriptedDialog>> ofKind(lib_korv_ui::DialogKind kind) const;
    // Makes present() throw, as a presenter without a window would.
    bool failToShow = false;
};

}  // namespace korvtest
