#pragma once
// What this client can do with content written by newer clients: the verdict
// on a chat payload version, and the payload version read from a message.
#include <QtGlobal>

#include "common/korv_json_fwd.h"

enum class ContentSupport { supported, limitedPreview, updateRequired, invalidMetadata };

// Declaration order is the order of the stored action names.
enum class ContentAction { preview, edit, saveDraft, submit, forward, cancelRequest };

class ContentCompatibility {
public:
    ContentSupport support = ContentSupport::supported;

    bool blocks(ContentAction action) const { return (_blocked & bit(action)) != 0; }
    // Previews may be shown (the preview action is not blocked).
    bool allows() const { return !blocks(ContentAction::preview); }
    bool blocksNothing() const { return _blocked == 0; }

    // Negative: invalid metadata, everything blocked; 0 and 1: supported;
    // 2..65535: a newer renderer revision than this client's 1, so an update
    // is required and everything is blocked; above that: invalid.
    static ContentCompatibility chat(qint64 payloadVersion);

    // From "msg_version" and "msgversion": each is 0 when absent or null, itself
    // when an integer (a negative one as -1), its number when a text of digits,
    // else -1. One key present: its value; both: their common value, or -1 when
    // they differ; neither: 0.
    static qint64 parseChatPayloadVersion(const korv::Json& message);
    // The same from the two members (null pointers for absent ones).
    static qint64 parseChatPayloadVersion(const korv::Json* msgVersion, const korv::Json* msgversion);

private:
    static constexpr unsigned bit(ContentAction a) { return 1u << static_cast<unsigned>(a); }
    static constexpr unsigned kAllActions = (1u << 6) - 1;
    unsigned _blocked = 0;
};
