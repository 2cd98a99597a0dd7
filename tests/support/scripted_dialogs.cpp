#include "support/scripted_dialogs.h"

#include <stdexcept>

namespace korvtest {

std::shared_ptr<ScriptedDialogs> ScriptedDialogs::install() {
    auto presenter = std::make_shared<ScriptedDialogs>();
    lib_korv_ui::DialogPresenter::setInstance(presenter);
    return presenter;
}

void ScriptedDialogs::uninstall() { lib_korv_ui::DialogPresenter::setInstance(nullptr); }

std::shared_ptr<lib_korv_ui::DialogHandle> ScriptedDialogs::present(QWidget* context,
                                                                     const lib_korv_ui::DialogRequest& request) {
    if (failToShow) throw std::runtime_error("no window to show the dialog in");
    auto dialog = std::make_shared<ScriptedDialog>();
    dialog->request = request;
    dialog->context = context;
    shown.push_back(dialog);
    if (answerConfirms && request.kind == lib_korv_ui::DialogKind::confirm) {
        const int index = *answerConfirms;
        std::weak_ptr<ScriptedDialog> weak = dialog;
        korv::postMicrotask([weak, index] {
            if (auto d = weak.lock()) d->press(index);
        });
    }
    return dialog;
}

QCoro::Task<std::optional<QString>> ScriptedDialogs::pickSaveFile(QWidget*, QString, QString proposedName) {
    saveDialogProposals.append(proposedName);
    co_return std::optional<QString>(savePath);
}

QCoro::Task<std::optional<QString>> ScriptedDialogs::pickDirectory(QWidget*, QString title) {
    directoryDialogTitles.append(title);
    co_return std::optional<QString>(directoryPath);
}

std::vector<std::shared_ptr<ScriptedDialog>> ScriptedDialogs::ofKind(lib_korv_ui::DialogKind kind) const {
    std::vector<std::shared_ptr<ScriptedDialog>> out;
    for (const auto& d : shown) {
        if (d->request.kind == kind) out.push_back(d);
    }
    return out;
}

std::vector<std::shared_ptr<ScriptedDialog>> ScriptedDialogs::open(lib_korv_ui::DialogKind kind) const {
    std::vector<std::shared_ptr<ScriptedDialog>> out;
    for (const auto& d : ofKind(kind)) {
        if (!d->isClosed()) out.push_back(d);
    }
    return out;
}

}  // namespace korvtest
