#pragma once
// A progress value from 0 to 1 that notifies its listeners on change
// (progress bars of overlays, transfers and conversions).
#include <QObject>

namespace korv {

class ProgressNotifier : public QObject {
    Q_OBJECT
public:
    explicit ProgressNotifier(double value = 0.0, QObject* parent = nullptr) : QObject(parent), _value(value) {}
    double value() const { return _value; }
    void setValue(double value) {
        if (value == _value) return;
        _value = value;
        Q_EMIT changed(value);
    }

Q_SIGNALS:
    void changed(double value);

private:
    double _value;
};

}  // namespace korv
