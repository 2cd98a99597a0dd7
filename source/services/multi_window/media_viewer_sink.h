#pragma once
// What the real-time link tells the media viewer windows (a message changed,
// room information changed, a room received a message) until the media
// viewer window service exists. The default does nothing.
#include <QString>

#include "common/korv_json.h"
#include "common/sink_slot.h"

class MediaViewerSink : public SinkSlot<MediaViewerSink> {
public:
    virtual ~MediaViewerSink() = default;

    // The task data of a changed message ("roomcode", "msgcode").
    virtual void messageChanged(const korv::Json& data) {}
    virtual void roomInformationChanged() {}
    virtual void roomArrived(const QString& groupCode, const QString& roomCode, const QString& messageCode) {}
};
