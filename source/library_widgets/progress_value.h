#pragma once
// A number from 0.0 to 1.0 that notifies its listeners on change: the progress
// of a transfer, shown by the progress overlay.
#include <QObject>

class ProgressValue : public QObject {
    Q_OBJECT
public:
    explicit ProgressValue(double initial = 0.0, QObject* parent = nullptr) : QObject(parent), _value(initial) {}
    double value() const { return _value; }
    void setValue(double v) {
        if (v == _value) return;
        _value = v;
        Q_EMIT changed(v);
    }

Q_SIGNALS:
    void changed(double value);

private:
    double _value;
};
