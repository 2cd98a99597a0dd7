#include "models/room_tags/lib_korv_tag_presets.h"

#include <algorithm>

#include "lib_data/localization/korv_localization.h"

namespace {

QStringList tagPresetKeys(GroupType groupType, UserType userType) {
    const int u = userType == UserType::PRIMARY ? 0 : userType == UserType::MEMBER ? 1 : 2;
    auto pick = [u](QStringList primary, QStringList member, QStringList associate) {
        return u == 0 ? primary : u == 1 ? member : associate;
    };
    switch (groupType) {
    case GroupType::SCH_ELEMENTARY:
    case GroupType::SCH_MIDDLE:
    case GroupType::SCH_HIGH:
    case GroupType::SCH_ALTERNATIVE:
    case GroupType::SCH_UNIVERSITY:
    case GroupType::SCH_INTERNATIONAL:
        return pick({"tag_preset_class", "tag_suggestion_notice", "tag_suggestion_club", "tag_preset_parent", "tag_preset_faculty"},
                    {"tag_preset_class", "tag_suggestion_notice", "tag_suggestion_club", "tag_suggestion_event",
                     "tag_preset_socializing"},
                    {"tag_preset_class", "tag_suggestion_notice", "tag_preset_parent", "tag_suggestion_event"});
    case GroupType::EDU_ACADEMY:
        return pick({"tag_preset_lecture", "tag_suggestion_notice", "tag_preset_counseling"},
                    {"tag_preset_lecture", "tag_suggestion_notice", "tag_preset_socializing"},
                    {"tag_preset_lecture", "tag_suggestion_notice"});
    case GroupType::CORP:
        return pick({"tag_preset_work", "tag_preset_meeting", "tag_suggestion_notice", "tag_preset_project"},
                    {"tag_preset_work", "tag_preset_meeting", "tag_suggestion_notice", "tag_preset_clubactivity",
                     "tag_preset_socializing"},
                    {"tag_preset_work", "tag_suggestion_notice"});
    case GroupType::CHURCH:
        return pick({"tag_preset_worship", "tag_preset_smallgroup", "tag_preset_volunteer", "tag_suggestion_notice",
                     "tag_preset_gathering"},
                    {"tag_preset_worship", "tag_preset_smallgroup", "tag_preset_volunteer", "tag_preset_gathering",
                     "tag_preset_socializing"},
                    {"tag_preset_worship", "tag_suggestion_notice", "tag_preset_gathering"});
    case GroupType::COMMUNITY:
        return pick({"tag_preset_gathering", "tag_suggestion_notice", "tag_preset_event_alt", "tag_preset_operation"},
                    {"tag_preset_gathering", "tag_suggestion_notice", "tag_preset_event_alt", "tag_preset_socializing"},
                    {"tag_preset_gathering", "tag_suggestion_notice"});
    case GroupType::FAMILY:
        return pick({"tag_preset_socializing", "tag_preset_schedule", "tag_suggestion_notice"},
                    {"tag_preset_socializing", "tag_preset_schedule"}, {"tag_preset_socializing", "tag_preset_schedule"});
    case GroupType::UNDEFINED:
        break;
    }
    return pick({"tag_preset_general", "tag_suggestion_notice", "tag_preset_socializing"},
                {"tag_preset_general", "tag_suggestion_notice", "tag_preset_socializing"},
                {"tag_preset_general", "tag_suggestion_notice"});
}

}  // namespace

QStringList tagPresetsFor(GroupType groupType, UserType userType) {
    return korv_localization::getLocalizedLabels(tagPresetKeys(groupType, userType));
}

namespace room_tag_rules {

QStringList candidateTags(const QStringList& chosen, const QSet<QString>& known, const QStringList& presets) {
    QSet<QString> all(chosen.begin(), chosen.end());
    all.unite(known);
    for (const QString& p : presets) all.insert(p);
    QStringList out(all.begin(), all.end());
    // QString's operator< compares UTF-16 code units.
    std::sort(out.begin(), out.end());
    return out;
}

TagChange toggleTag(QStringList& chosen, const QString& tag) {
    if (chosen.removeOne(tag)) return TagChange::changed;
    if (chosen.size() >= kMaxTags) return TagChange::tooMany;
    chosen.append(tag);
    return TagChange::changed;
}

TagChange addTypedTag(QStringList& chosen, const QString& typed) {
    const QString tag = typed.trimmed();
    if (tag.isEmpty()) return TagChange::nothing;
    if (tag.size() > kMaxTagLength) return TagChange::tooLong;
    if (chosen.contains(tag)) return TagChange::alreadyAdded;
    if (chosen.size() >= kMaxTags) return TagChange::tooMany;
    chosen.append(tag);
    return TagChange::changed;
}

QString messageKey(TagChange change) {
    switch (change) {
    case TagChange::tooMany:
        return QStringLiteral("tag_max_count_warning");
    case TagChange::tooLong:
        return QStringLiteral("tag_max_length_warning");
    case TagChange::alreadyAdded:
        return QStringLiteral("tag_already_added");
    case TagChange::changed:
    case TagChange::nothing:
        break;
    }
    return {};
}

}  // namespace room_tag_rules
