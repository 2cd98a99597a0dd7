#pragma once
// What the real-time link tells the media viewer windows: a message changed,
// room information changed, a room received a message.
// The program installs the real object (see utils/app_entry.cpp); until then
// every method answers neutrally and logs "not wired" once (common/sink_slot.h).
#include <QString>

#include "common/korv_json.h"
#include "common/sink_slot.h"

class MediaViewerSink : public SinkSlot<MediaViewerSink> {
public:
    static constexpr const char* kSinkName = "MediaViewerSink";
    virtual ~MediaViewerSink() = default;

    // The task data of a changed message ("roomcode", "msgcode").
    virtual void messageChanged(const korv::Json& data) { notWired("messageChanged"); }
    virtual void roomInformationChanged() { notWired("roomInformationChanged"); }
    virtual void roomArrived(const QString& groupCode, const QString& roomCode, const QString& messageCode) { notWired("roomArrived"); }
};
