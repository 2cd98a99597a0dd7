#pragma once
// The signed-in user's box pools in memory: the boxes the user knows
// (`userBoxPool`) and the responses addressed to the user or to the user's
// boxes (`userRCVBoxPool`). Screens share the pooled records; a newer copy is
// merged into the pooled one so that every holder sees it. Lookups by code go
// through indexes, so applying a page of rows never walks the whole pool.
#include <memory>

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include "views/desktop_main/box/models/box_main.h"

// The members a box goes to (its receivers, or the members of its live
// pooled answers when it names none), stored in its receivers.
QList<UserPtr> boxTargetUsers(BoxMain& box);

class BoxPools : public QObject {
    Q_OBJECT
public:
    static BoxPools& instance();

    // Newest change first; sorted when read after a change, so that applying
    // many pages costs one sort, not one per page.
    const QList<BoxPtr>& userBoxPool() const;
    const QList<BoxResponsePtr>& userRCVBoxPool() const;

    // Replaces the pool: drops deleted and temporary boxes, newest change first.
    void setUserBoxPool(QList<BoxPtr> boxes);
    // Replaces the pool: drops deleted responses, newest change first.
    void setUserRCVBoxPool(QList<BoxResponsePtr> responses);

    // Merges each box into the pooled one of its code (or adds it); a deleted
    // copy removes the pooled box. Answers the pooled records in input order.
    QList<BoxPtr> addUserBoxPool(const QList<BoxMain>& boxes);
    BoxPtr addUserBoxPool(const BoxMain& box);
    void removeBox(const QString& boxcode);

    // Merges each response into the pooled one of the same (box, response)
    // code, or adds it; a deleted copy removes it.
    void mergeResponses(const QList<BoxUserResponse>& responses);
    // Removes the box's pooled responses not in keep (a full replace).
    void dropResponsesOfBoxExcept(const QString& boxcode, const QStringList& keepRescodes);

    BoxPtr box(const QString& boxcode) const { return _boxByCode.value(boxcode); }
    BoxResponsePtr response(const QString& boxcode, const QString& rescode) const {
        return _responseByKey.value(responseKey(boxcode, rescode));
    }
    // The pooled responses of the box, in pool order.
    QList<BoxResponsePtr> responsesOfBox(const QString& boxcode) const;

    // Logout: both pools emptied.
    void clear();

signals:
    void changed();

private:
    void reindexBoxes();
    void reindexResponses();
    static QString responseKey(const QString& boxcode, const QString& rescode) { return boxcode + u'/' + rescode; }

    mutable QList<BoxPtr> _boxes;
    mutable bool _boxesSorted = true;
    QHash<QString, BoxPtr> _boxByCode;
    mutable QList<BoxResponsePtr> _responses;
    mutable bool _responsesSorted = true;
    QHash<QString, BoxResponsePtr> _responseByKey;
    QHash<QString, QList<BoxResponsePtr>> _responsesByBox;
};
