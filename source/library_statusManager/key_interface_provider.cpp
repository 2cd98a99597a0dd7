#include "library_statusManager/key_interface_provider.h"

#include <QKeyEvent>
#include <QKeySequence>

KeyEventRecord KeyEventRecord::fromQt(const QKeyEvent& event) {
    KeyEventRecord r;
    if (event.type() == QEvent::KeyPress) {
        r.kind = event.isAutoRepeat() ? Kind::repeat : Kind::down;
    } else if (event.type() == QEvent::KeyRelease) {
        // An auto-repeat sends a release before each repeated press: the key stays held.
        r.kind = event.isAutoRepeat() ? Kind::repeat : Kind::up;
    }
    r.key = event.key();
    r.label = QKeySequence(event.key()).toString(QKeySequence::PortableText);
    return r;
}

namespace key_provider_detail {
bool holdsAny(const QList<int>& keys, std::initializer_list<int> wanted) {
    for (const int k : wanted) {
        if (keys.contains(k)) return true;
    }
    return false;
}
}  // namespace key_provider_detail

void KEY_INTERFACE_PROVIDER::updateKey(const KeyEventRecord& event) {
    using key_provider_detail::holdsAny;
    if (event.kind == KeyEventRecord::Kind::down) {
        if (!pressedKeys.contains(event.key)) pressedKeys << event.key;
        _labels.insert(event.key, event.label);
    } else if (event.kind == KeyEventRecord::Kind::up) {
        pressedKeys.removeAll(event.key);
        _labels.remove(event.key);
    }
    // Qt reports left and right modifiers as one key.
    isControlPressed = holdsAny(pressedKeys, {Qt::Key_Control});
    isShiftPressed = holdsAny(pressedKeys, {Qt::Key_Shift});
    isAltPressed = holdsAny(pressedKeys, {Qt::Key_Alt, Qt::Key_AltGr});
    isMetaPressed = holdsAny(pressedKeys, {Qt::Key_Meta, Qt::Key_Super_L, Qt::Key_Super_R});
    if (!pressedKeys.isEmpty()) lastKey = _labels.value(pressedKeys.last());
    Q_EMIT changed();
}

void KEY_INTERFACE_PROVIDER::pop() {
    pressedKeys.clear();
    _labels.clear();
    isControlPressed = isShiftPressed = isAltPressed = isMetaPressed = false;
    lastKey.reset();
    Q_EMIT changed();
}
