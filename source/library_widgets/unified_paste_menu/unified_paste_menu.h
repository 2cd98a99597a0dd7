#pragma once
// A text field's context menu with exactly one paste entry that runs the
// caller's paste (files and images as well as text), offered even when the
// clipboard holds no text.
//
// The composer calls it from its contextMenuEvent:
//   QMenu* menu = edit->createStandardContextMenu();
//   unified_paste_menu::applyToMenu(*menu, clipboardHasFiles, [this] { pasteAnything(); });
//   menu->exec(event->globalPos());
#include <functional>

#include <QList>

class QAction;
class QMenu;
class QObject;

namespace unified_paste_menu {

enum class EntryType { cut, copy, paste, selectAll, other };

// By the object names Qt gives its standard text-edit actions.
EntryType entryTypeOf(const QAction* action);

// The defaults with the first paste entry replaced by unifiedPaste and later
// ones dropped; unifiedPaste goes in front when there was none and
// offerPaste is true. The given list is not changed.
QList<QAction*> unifiedPasteMenuItems(const QList<QAction*>& defaults, bool offerPaste, QAction* unifiedPaste);

// A paste action labelled like the toolkit's own that runs paste.
QAction* makeUnifiedPasteAction(QObject* parent, std::function<void()> paste);

// Rewrites the menu's entries in place (the unified action is owned by the menu).
void applyToMenu(QMenu& menu, bool offerPaste, std::function<void()> paste);

}  // namespace unified_paste_menu
