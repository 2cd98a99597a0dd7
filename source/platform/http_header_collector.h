#pragma once
// Gathers header names and values as libhttp-parser hands them over, each
// possibly in several pieces.
#include <cstddef>

#include <QByteArray>
#include <QList>
#include <QPair>

namespace korv::http {

class HttpHeaderCollector {
public:
    using List = QList<QPair<QByteArray, QByteArray>>;

    void reset() {
        _field.clear();
        _inValue = false;
    }
    void field(const char* at, size_t len) {
        if (_inValue) {
            _field.clear();
            _inValue = false;
        }
        _field.append(at, static_cast<qsizetype>(len));
    }
    void value(List& into, const char* at, size_t len) {
        if (!_inValue) {
            into.append({_field, QByteArray()});
            _inValue = true;
        }
        into.last().second.append(at, static_cast<qsizetype>(len));
    }

private:
    QByteArray _field;
    bool _inValue = false;
};

}  // namespace korv::http
