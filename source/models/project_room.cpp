#include "models/project_room.h"

#include <cmath>

#include <QRegularExpression>

#include "models/json_read.h"

namespace jr = korv::json;
using korv::Json;
using namespace project_room_detail;

namespace {

const QStringList kStatuses{QStringLiteral("spoke"), QStringLiteral("read"), QStringLiteral("partial"),
                            QStringLiteral("unread")};

// Text rule: the text form, empty for absence and null; not trimmed.
QString textOf(const Json& map, std::string_view key) { return jr::textForm(map, key, QString()); }

QStringList listOf(const Json& map, std::string_view key) { return _briefingStringList(jr::member(map, key)); }

// Number rule: truncated to an integer, 0 for absence and null; another kind fails.
qint64 numberOf(const Json* v, std::string_view key) {
    if (jr::isNone(v)) return 0;
    if (v->is_number_integer()) return v->get<std::int64_t>();
    if (v->is_number_unsigned()) return static_cast<qint64>(v->get<std::uint64_t>());
    if (v->is_number_float()) return static_cast<qint64>(std::trunc(v->get<double>()));
    jr::throwWrongKind(key, "number", *v);
}

bool exactlyTrue(const Json& map, std::string_view key) {
    const Json* v = jr::member(map, key);
    return v && v->is_boolean() && v->get<bool>();
}

template <class T>
QList<T> recordsOf(const Json& map, std::string_view key) {
    QList<T> out;
    const Json* v = jr::member(map, key);
    if (!v || !v->is_array()) return out;
    for (const Json& e : *v) {
        if (e.is_object()) out << T::fromMap(e);
    }
    return out;
}

}  // namespace

namespace project_room_detail {

QStringList _briefingStringList(const Json* value) {
    QStringList out;
    if (!value) return out;
    if (value->is_array()) {
        for (const Json& e : *value) {
            const QString t = e.is_null() ? QString() : jr::textForm(e).trimmed();
            if (!t.isEmpty()) out << t;
        }
    } else if (value->is_string()) {
        const QString t = jr::textForm(*value).trimmed();
        if (!t.isEmpty()) out << t;
    }
    return out;
}

std::optional<Json> _tryDecodeBriefing(const QString& text) {
    QString t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    if (t.startsWith(QLatin1String("```"))) {
        static const QRegularExpression leading(QStringLiteral("^```[A-Za-z]*\\s*"));
        static const QRegularExpression trailing(QStringLiteral("\\s*```$"));
        t.remove(leading);
        t.remove(trailing);
        t = t.trimmed();
    }
    Json decoded = Json::parse(t.toStdString(), nullptr, false);
    if (!decoded.is_object()) return std::nullopt;
    return decoded;
}

QString _briefingCustomMarkdown(const Json* value) {
    if (!value) return QString();
    if (value->is_string()) return jr::textForm(*value).trimmed();
    if (!value->is_array()) return QString();
    QStringList sections;
    for (const Json& e : *value) {
        if (!e.is_object()) continue;
        const QString title = textOf(e, "title").trimmed();
        const QString content = textOf(e, "content").trimmed();
        if (content.isEmpty()) continue;
        sections << (title.isEmpty() ? content : QStringLiteral("## ") + title + QLatin1Char('\n') + content);
    }
    return sections.join(QStringLiteral("\n\n"));
}

}  // namespace project_room_detail

CounselorConcern CounselorConcern::fromAny(const Json& value) {
    CounselorConcern c;
    if (value.is_object()) {
        const Json* text = jr::member(value, "text");
        c.text = jr::isNone(text) ? textOf(value, "description") : jr::textForm(*text);
        c.severity = textOf(value, "severity");
        c.evidence = listOf(value, "evidence");
    } else if (!value.is_null()) {
        c.text = jr::textForm(value);
    }
    return c;
}

CounselorDynamic CounselorDynamic::fromMap(const Json& m) {
    CounselorDynamic d;
    d.type = textOf(m, "type");
    d.involved = listOf(m, "involved");
    d.description = textOf(m, "description");
    d.evidence = listOf(m, "evidence");
    d.severity = textOf(m, "severity");
    d.trend = textOf(m, "trend");
    return d;
}

CounselorStudent CounselorStudent::fromMap(const Json& m) {
    CounselorStudent s;
    s.code = textOf(m, "code");
    s.state = textOf(m, "state");
    s.emotionalProfile = textOf(m, "emotional_profile");
    s.participationPattern = textOf(m, "participation_pattern");
    s.relationshipRole = textOf(m, "relationship_role");
    s.evidence = listOf(m, "evidence");
    s.alternativeExplanations = listOf(m, "alternative_explanations");
    s.whatToVerify = listOf(m, "what_to_verify");
    s.changesVsPrior = textOf(m, "changes_vs_prior");
    s.trend = textOf(m, "trend");
    s.confidence = textOf(m, "confidence");
    s.confidenceBasis = textOf(m, "confidence_basis");
    return s;
}

CounselorOpinion CounselorOpinion::fromMap(const Json& m) {
    CounselorOpinion o;
    o.overallClimate = textOf(m, "overall_climate");
    o.professionalOpinion = textOf(m, "professional_opinion");
    o.students = recordsOf<CounselorStudent>(m, "students");
    o.groupStructure = textOf(m, "group_structure");
    o.peerDynamics = recordsOf<CounselorDynamic>(m, "peer_dynamics");
    if (const Json* l = jr::member(m, "longitudinal"); l && l->is_object()) {
        o.daysWithHistory = numberOf(jr::member(*l, "days_with_history"), "days_with_history");
        o.cumulativePattern = textOf(*l, "cumulative_pattern");
        o.trajectory = textOf(*l, "trajectory");
        o.keyTurningPoints = listOf(*l, "key_turning_points");
        o.hypothesesStatus = listOf(*l, "hypotheses_status");
    }
    o.positive = listOf(m, "positive");
    if (const Json* c = jr::member(m, "concerns"); c && c->is_array()) {
        for (const Json& e : *c) o.concerns << CounselorConcern::fromAny(e);
    }
    o.safetyFlags = listOf(m, "safety_flags");
    if (const Json* r = jr::member(m, "teacher_recommendations")) {
        if (r->is_object()) {
            o.immediate = listOf(*r, "immediate");
            o.thisWeek = listOf(*r, "this_week");
            o.monitor = listOf(*r, "monitor");
        } else if (r->is_array()) {
            o.immediate = _briefingStringList(r);
        }
    }
    o.watchNext = listOf(m, "watch_next");
    o.dataLimitations = listOf(m, "data_limitations");
    return o;
}

bool CounselorOpinion::isEmpty() const {
    return professionalOpinion.trimmed().isEmpty() && overallClimate.trimmed().isEmpty() && students.isEmpty() &&
           concerns.isEmpty();
}

QStringList ProjectRoomBriefing::statusMembers(const QString& status) const {
    for (const auto& [name, list] : participation) {
        if (name == status) return list;
    }
    return {};
}

ProjectRoomBriefing ProjectRoomBriefing::fromMap(const Json& map) {
    ProjectRoomBriefing b;
    for (const QString& s : kStatuses) b.participation.append({s, {}});
    auto listFor = [&b](const QString& status) -> QStringList& {
        for (auto& entry : b.participation) {
            if (entry.first == status) return entry.second;
        }
        return b.participation.first().second;  // not reached: callers pass a status
    };
    if (const Json* p = jr::member(map, "participation"); p && p->is_object()) {
        bool byStatus = false;
        for (auto it = p->begin(); it != p->end(); ++it) {
            if (kStatuses.contains(jr::qstr(it.key()))) byStatus = true;
        }
        for (auto it = p->begin(); it != p->end(); ++it) {
            const QString key = jr::qstr(it.key());
            if (byStatus) {
                if (!kStatuses.contains(key) || !it.value().is_array()) continue;
                for (const Json& member : it.value()) listFor(key) << jr::textForm(member);
            } else {
                const QString status = jr::textForm(it.value());
                if (kStatuses.contains(status)) listFor(status) << key;
            }
        }
    }
    if (const Json* t = jr::member(map, "topics"); t && t->is_array()) {
        for (const Json& e : *t) b.topics << (e.is_null() ? QString() : jr::textForm(e));
    }
    b.rawSummary = textOf(map, "summary");
    const std::optional<Json> decoded = _tryDecodeBriefing(b.rawSummary);
    if (decoded) {
        const Json& d = *decoded;
        b.headline = textOf(d, "headline");
        b.summary = textOf(d, "summary");
        b.activities = listOf(d, "activities");
        b.learning = listOf(d, "learning");
        b.collaboration = textOf(d, "collaboration");
        b.wellbeing = textOf(d, "wellbeing");
        b.risks = listOf(d, "risks");
        b.teacherActions = listOf(d, "teacher_actions");
        b.teacherSuggestions = listOf(d, "teacher_suggestions");
        b.assessment = textOf(d, "assessment");
        b.concerns = listOf(d, "concerns");
        if (const Json* r = jr::member(d, "activity_readout"); r && r->is_object()) {
            b.trend = textOf(*r, "trend");
            b.members = textOf(*r, "members");
        }
        b.customMarkdown = _briefingCustomMarkdown(jr::member(d, "teacher_custom"));
        if (b.topics.isEmpty()) b.topics = listOf(d, "topics");
    } else {
        b.summary = b.rawSummary;
    }
    b.date = textOf(map, "date");
    b.messageCount = numberOf(jr::member(map, "messageCount"), "messageCount");
    b.generatedAt = textOf(map, "generatedAt");
    b.isRead = exactlyTrue(map, "isRead");
    if (const Json* c = jr::member(map, "counselor"); c && c->is_object()) b.counselor = CounselorOpinion::fromMap(*c);
    return b;
}

ProjectRoomActivityDay ProjectRoomActivityDay::fromMap(const Json& map) {
    ProjectRoomActivityDay d;
    d.date = textOf(map, "date");
    if (const Json* c = jr::member(map, "counts"); c && c->is_array()) {
        const std::size_t n = std::min<std::size_t>(c->size(), 24);
        for (std::size_t i = 0; i < n; ++i) d.counts[i] = numberOf(&(*c)[i], "counts");
    }
    const Json* total = jr::member(map, "total");
    if (jr::isNone(total)) {
        d.total = 0;
        for (qint64 v : d.counts) d.total += v;
    } else {
        d.total = numberOf(total, "total");
    }
    return d;
}

ProjectRoomActivity ProjectRoomActivity::fromMap(const Json& map) {
    ProjectRoomActivity a;
    a.days = recordsOf<ProjectRoomActivityDay>(map, "days");
    a.max = numberOf(jr::member(map, "max"), "max");
    return a;
}

bool ProjectRoomActivity::hasAny() const {
    return std::any_of(days.cbegin(), days.cend(), [](const ProjectRoomActivityDay& d) { return d.total > 0; });
}

std::array<qint64, 24> ProjectRoomActivity::hourlyTotals() const {
    std::array<qint64, 24> out{};
    for (const auto& d : days) {
        for (std::size_t h = 0; h < 24; ++h) out[h] += d.counts[h];
    }
    return out;
}

ProjectRoomMeta ProjectRoomMeta::fromMap(const Json& map) {
    ProjectRoomMeta m;
    m.isCreator = exactlyTrue(map, "isCreator");
    m.invitePolicy = jr::textForm(map, "invitePolicy", QStringLiteral("creator_only"));
    m.shareWithTeachers = exactlyTrue(map, "shareWithTeachers");
    return m;
}
