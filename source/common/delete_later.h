#pragma once
// Ownership of a QObject that may still be emitting when its owner lets go
// (a coroutine resumed from a reply's finished() signal ends inside that
// emission): the object is deleted from the event loop instead.
#include <memory>

#include <QObject>

namespace korv {

struct DeleteLater {
    void operator()(QObject* object) const {
        if (object) object->deleteLater();
    }
};

template <class T>
using DeleteLaterPtr = std::unique_ptr<T, DeleteLater>;

}  // namespace korv
