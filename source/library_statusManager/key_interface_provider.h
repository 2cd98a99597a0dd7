#pragma once
// Keyboard state of the box screens: the keys held, in the order they went
// down, the four modifier flags and the label of the last key. One per
// window, made by the window's state scope.
#include <optional>

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

class QKeyEvent;

// One key event as the tracker needs it: its kind, the logical key (a
// Qt::Key) and the key's label.
struct KeyEventRecord {
    enum class Kind { down, up, repeat, other };
    Kind kind = Kind::other;
    int key = 0;
    QString label;

    // A key press (auto-repeated presses are repeats) or release.
    static KeyEventRecord fromQt(const QKeyEvent& event);
};

class KEY_INTERFACE_PROVIDER : public QObject {
    Q_OBJECT
public:
    explicit KEY_INTERFACE_PROVIDER(QObject* parent = nullptr) : QObject(parent) {}

    QList<int> pressedKeys;
    bool isControlPressed = false;
    bool isShiftPressed = false;
    bool isAltPressed = false;
    bool isMetaPressed = false;
    std::optional<QString> lastKey;

    // Applies one key event and notifies.
    void updateKey(const KeyEventRecord& event);
    void updateKey(const QKeyEvent& event) { updateKey(KeyEventRecord::fromQt(event)); }
    // Forgets every held key (the pointer entered or left the work space) and notifies.
    void pop();

Q_SIGNALS:
    void changed();

private:
    QHash<int, QString> _labels;
};
