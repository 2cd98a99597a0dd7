#include "library_widgets/unified_paste_menu/unified_paste_menu.h"

#include <QAction>
#include <QCoreApplication>
#include <QKeySequence>
#include <QMenu>

namespace unified_paste_menu {

EntryType entryTypeOf(const QAction* action) {
    const QString name = action ? action->objectName() : QString();
    if (name == QLatin1String("edit-paste")) return EntryType::paste;
    if (name == QLatin1String("edit-cut")) return EntryType::cut;
    if (name == QLatin1String("edit-copy")) return EntryType::copy;
    if (name == QLatin1String("select-all")) return EntryType::selectAll;
    return EntryType::other;
}

QList<QAction*> unifiedPasteMenuItems(const QList<QAction*>& defaults, bool offerPaste, QAction* unifiedPaste) {
    QList<QAction*> out;
    bool pasteSeen = false;
    for (QAction* entry : defaults) {
        if (entryTypeOf(entry) != EntryType::paste) {
            out.append(entry);
        } else if (!pasteSeen) {
            pasteSeen = true;
            out.append(unifiedPaste);
        }
    }
    if (!pasteSeen && offerPaste) out.prepend(unifiedPaste);
    return out;
}

QAction* makeUnifiedPasteAction(QObject* parent, std::function<void()> paste) {
    auto* action = new QAction(QCoreApplication::translate("QLineEdit", "&Paste"), parent);
    action->setObjectName(QStringLiteral("edit-paste"));
    action->setShortcut(QKeySequence::Paste);
    QObject::connect(action, &QAction::triggered, parent, [paste = std::move(paste)] { paste(); });
    return action;
}

void applyToMenu(QMenu& menu, bool offerPaste, std::function<void()> paste) {
    const QList<QAction*> defaults = menu.actions();
    QAction* unified = makeUnifiedPasteAction(&menu, std::move(paste));
    const QList<QAction*> entries = unifiedPasteMenuItems(defaults, offerPaste, unified);
    for (QAction* old : defaults) {
        menu.removeAction(old);
        if (!entries.contains(old) && old->parent() == &menu) old->deleteLater();
    }
    menu.addActions(entries);
    if (!entries.contains(unified)) unified->deleteLater();
}

}  // namespace unified_paste_menu
