#include "views/project_room/briefing_card_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "lib_data/localization/korv_localization.h"
#include "library_widgets/foundation/korv_theme.h"

namespace briefing_card_detail {
QString bcLabel(const char* key) { return korv_localization::getLocalizedLabel(QString::fromLatin1(key)); }
QString bcLabelWith(const char* key, const QString& name, const QString& value) {
    return korv_localization::getLocalizedLabelWithParams(QString::fromLatin1(key), {{name, value}});
}
QString css(const QColor& c, double alpha = 1.0) {
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(alpha);
}
QLabel* textLabel(const QString& text, QWidget* parent, const QString& style = QString()) {
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    l->setTextFormat(Qt::PlainText);
    if (!style.isEmpty()) l->setStyleSheet(style);
    return l;
}
QWidget* bulletList(const QStringList& items, const QColor& dot, double textAlpha, const QColor& text, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(2);
    for (const QString& item : items) {
        auto* row = new QHBoxLayout;
        auto* mark = new QLabel(QStringLiteral("•"), box);
        mark->setStyleSheet(QStringLiteral("color:%1;").arg(css(dot, 0.7)));
        mark->setAlignment(Qt::AlignTop);
        row->addWidget(mark);
        row->addWidget(textLabel(item, box, QStringLiteral("color:%1;").arg(css(text, textAlpha))), 1);
        v->addLayout(row);
    }
    return box;
}
QWidget* highlightBox(const QString& title, const QStringList& items, const QColor& colour, bool dark, QWidget* parent) {
    auto* box = new QFrame(parent);
    box->setStyleSheet(QStringLiteral("QFrame{background:%1;border-radius:10px;}").arg(css(colour, dark ? 0.16 : 0.08)));
    auto* v = new QVBoxLayout(box);
    auto* head = textLabel(title, box, QStringLiteral("color:%1;font-weight:bold;background:transparent;").arg(colour.name()));
    v->addWidget(head);
    v->addWidget(bulletList(items, colour, 0.85, dark ? Qt::white : QColor::fromRgb(0x1A1A1A), box));
    return box;
}
QLabel* chip(const QString& text, const QColor& colour, bool dark, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setStyleSheet(QStringLiteral("color:%1;background:%2;border-radius:8px;padding:1px 6px;font-weight:bold;")
                         .arg(colour.name(), css(lib_korv_ui::KorvTheme::current().onSurface, dark ? 0.1 : 0.05)));
    return l;
}
// The counselor section grows or shrinks from its height before the toggle.
void animateSectionHeight(QWidget* section, int from) {
    const int to = section->sizeHint().height();
    if (from <= 0 || from == to) return;
    section->setMaximumHeight(from);
    auto* anim = new QPropertyAnimation(section, "maximumHeight", section);
    anim->setDuration(180);
    anim->setEasingCurve(QEasingCurve::OutCubic);
    anim->setStartValue(from);
    anim->setEndValue(to);
    QObject::connect(anim, &QPropertyAnimation::finished, section, [section] { section->setMaximumHeight(QWIDGETSIZE_MAX); });
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}
}  // namespace briefing_card_detail

using namespace briefing_card_detail;
using briefing_marks::labelAccent;
using briefing_marks::stateColor;

BriefingCardView::BriefingCardView(const ProjectRoomBriefing& b, const BriefingCardState& s, RoomMainPtr room,
                                   QWidget* parent)
    : QFrame(parent) {
    setObjectName(QStringLiteral("briefingCard_") + b.date);
    const auto& theme = lib_korv_ui::KorvTheme::current();
    setStyleSheet(QStringLiteral("BriefingCardView{background:%1;border-radius:14px;border:1px solid %2;}")
                      .arg(theme.surface.name(), css(theme.onSurface, 0.08)));
    Q_UNUSED(room)
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(14, 10, 14, 12);

    _header = new QWidget(this);
    auto* row = new QHBoxLayout(_header);
    row->setContentsMargins(0, 0, 0, 0);
    if (!s.read) {
        auto* dot = new QLabel(QStringLiteral("●"), _header);
        dot->setObjectName(QStringLiteral("unreadDot"));
        dot->setStyleSheet(QStringLiteral("color:#1E88E5;font-size:8px;"));
        row->addWidget(dot);
    }
    auto* date = new QLabel(briefing_marks::prettyDate(b.date), _header);
    QFont bold = date->font();
    bold.setBold(true);
    date->setFont(bold);
    row->addWidget(date);
    if (s.safety) {
        auto* badge = new QToolButton(_header);
        badge->setObjectName(QStringLiteral("safetyBadge"));
        badge->setAutoRaise(true);
        badge->setText(QStringLiteral("⚠ ") + bcLabelWith("briefing_ds_caution_count", QStringLiteral("count"),
                                                          QString::number(s.safety->messageCount + s.safety->imageCount)));
        badge->setStyleSheet(QStringLiteral("color:#E53935;"));
        connect(badge, &QToolButton::clicked, this, &BriefingCardView::safetyRequested);
        row->addWidget(badge);
    }
    row->addStretch();
    auto* save = new QToolButton(_header);
    save->setObjectName(QStringLiteral("saveBriefing"));
    save->setAutoRaise(true);
    const bool savingThis = s.downloadingDate == b.date;
    save->setText(savingThis ? QStringLiteral("•••") : QStringLiteral("⤓ ") + bcLabel("save_file"));
    save->setEnabled(!savingThis);
    connect(save, &QToolButton::clicked, this, &BriefingCardView::saveRequested);
    row->addWidget(save);
    if (s.isStaff) {
        auto* again = new QToolButton(_header);
        again->setObjectName(QStringLiteral("reanalyse"));
        again->setAutoRaise(true);
        again->setText(s.generating ? bcLabel("briefing_analyzing_ellipsis") : QStringLiteral("↻ ") + bcLabel("briefing_reanalyze_label"));
        again->setEnabled(!s.generating);
        connect(again, &QToolButton::clicked, this, &BriefingCardView::reanalyseRequested);
        row->addWidget(again);
    }
    row->addWidget(new QLabel(QStringLiteral("💬 ") + QString::number(b.messageCount), _header));
    row->addWidget(new QLabel(s.expanded ? QStringLiteral("⌃") : QStringLiteral("⌄"), _header));
    v->addWidget(_header);

    if (s.expanded) {
        auto* chips = new QHBoxLayout;
        const struct {
            const char* key;
            int count;
            QRgb colour;
        } parts[] = {{"briefing_participation_spoke", b.spokeCount(), 0x2E7D32},
                     {"all_read", b.readCount(), 0x1565C0},
                     {"briefing_participation_partial_read", b.partialCount(), 0x00897B},
                     {"briefing_participation_unread", b.unreadCount(), 0x9E9E9E}};
        for (const auto& part : parts) {
            const QColor c = QColor::fromRgb(part.colour);
            auto* l = new QLabel(QStringLiteral("● ") + bcLabel(part.key) + QLatin1Char(' ') + QString::number(part.count), this);
            l->setStyleSheet(QStringLiteral("color:%1;background:%2;border-radius:9px;padding:2px 8px;")
                                 .arg(css(c, s.dark ? 0.95 : 1.0), css(c, s.dark ? 0.22 : 0.12)));
            chips->addWidget(l);
        }
        chips->addStretch();
        v->addLayout(chips);
    }
    if (!b.headline.isEmpty()) {
        auto* headline = textLabel(b.headline, this);
        headline->setObjectName(QStringLiteral("briefingHeadline"));
        headline->setFont(bold);
        if (s.expanded) v->addSpacing(12);
        v->addWidget(headline);
    }
    if (s.expanded) addBody(v, b, s);
}

void BriefingCardView::addBody(QVBoxLayout* v, const ProjectRoomBriefing& b, const BriefingCardState& s) {
    const auto& theme = lib_korv_ui::KorvTheme::current();
    const auto sectionLabel = [&](const char* key, QRgb colour) {
        return textLabel(bcLabel(key), this,
                         QStringLiteral("color:%1;font-weight:bold;").arg(labelAccent(QColor::fromRgb(colour), s.dark).name()));
    };
    if (!b.assessment.trimmed().isEmpty()) {
        v->addWidget(sectionLabel("briefing_overall", 0x0097A7));
        v->addWidget(textLabel(b.assessment.trimmed(), this));
    }
    if (!b.summary.trimmed().isEmpty()) {
        auto* summary = textLabel(b.summary.trimmed(), this);
        summary->setObjectName(QStringLiteral("briefingSummary"));
        v->addWidget(summary);
    }
    if (!b.risks.isEmpty()) v->addWidget(highlightBox(QStringLiteral("⚠ ") + bcLabel("briefing_section_risk"), b.risks, QColor::fromRgb(0xD84315), s.dark, this));
    if (!b.concerns.isEmpty()) {
        auto* box = highlightBox(bcLabel("briefing_section_concern"), b.concerns, QColor::fromRgb(0xEF6C00), s.dark, this);
        box->setObjectName(QStringLiteral("concernBox"));
        v->addWidget(box);
    }
    const auto bullets = [&](const char* key, const QStringList& items, QRgb colour) {
        if (items.isEmpty()) return;
        v->addWidget(sectionLabel(key, colour));
        v->addWidget(bulletList(items, labelAccent(QColor::fromRgb(colour), s.dark), 1.0, theme.onSurface, this));
    };
    const auto paragraph = [&](const char* key, const QString& text, QRgb colour) {
        if (text.trimmed().isEmpty()) return;
        v->addWidget(sectionLabel(key, colour));
        v->addWidget(textLabel(text.trimmed(), this));
    };
    bullets("briefing_section_activity", b.activities, 0x2E7D32);
    bullets("briefing_section_learning", b.learning, 0x6A1B9A);
    paragraph("briefing_section_collaboration", b.collaboration, 0x0277BD);
    paragraph("briefing_section_wellbeing", b.wellbeing, 0xC2185B);
    if (b.counselor && !b.counselor->isEmpty()) addCounselor(v, *b.counselor, s);
    if (!b.teacherActions.isEmpty()) {
        v->addWidget(highlightBox(QStringLiteral("⚑ ") + bcLabel("briefing_section_teacher_actions"), b.teacherActions,
                                  QColor::fromRgb(0x1565C0), s.dark, this));
    }
    if (!b.teacherSuggestions.isEmpty()) {
        v->addWidget(highlightBox(QStringLiteral("💡 ") + bcLabel("briefing_section_teacher_suggestions"), b.teacherSuggestions,
                                  QColor::fromRgb(0x00897B), s.dark, this));
    }
    if (!b.customMarkdown.isEmpty()) {
        auto* box = new QFrame(this);
        box->setStyleSheet(QStringLiteral("QFrame{background:%1;border-radius:10px;}").arg(css(QColor::fromRgb(0x7B4FBF), s.dark ? 0.16 : 0.08)));
        auto* bv = new QVBoxLayout(box);
        bv->addWidget(textLabel(bcLabel("briefing_custom_analysis"), box, QStringLiteral("color:#7B4FBF;font-weight:bold;")));
        auto* md = new QLabel(box);
        md->setTextFormat(Qt::MarkdownText);
        md->setWordWrap(true);
        md->setTextInteractionFlags(Qt::NoTextInteraction);
        md->setText(b.customMarkdown);
        bv->addWidget(md);
        v->addWidget(box);
    }
    if (briefing_marks::showsNoSummary(b)) {
        auto* none = textLabel(bcLabel("briefing_no_summary"), this, QStringLiteral("color:%1;").arg(css(theme.onSurface, 0.5)));
        none->setObjectName(QStringLiteral("noSummary"));
        v->addWidget(none);
    }
    if (!b.topics.isEmpty()) {
        auto* row = new QHBoxLayout;
        for (const QString& t : b.topics) row->addWidget(chip(QStringLiteral("#") + t, theme.onSurface, s.dark, this));
        row->addStretch();
        v->addLayout(row);
    }
    const QString at = briefing_marks::prettyAnalyzedAt(b.generatedAt);
    if (!at.isEmpty()) {
        v->addWidget(textLabel(QStringLiteral("🕘 ") + bcLabelWith("briefing_analyzed_at_suffix", QStringLiteral("time"), at), this,
                               QStringLiteral("color:%1;").arg(css(theme.onSurface, 0.5))));
    }
}

void BriefingCardView::addCounselor(QVBoxLayout* v, const CounselorOpinion& c, const BriefingCardState& s) {
    const QColor accent = labelAccent(QColor::fromRgb(0x3949AB), s.dark);
    const QColor concern = labelAccent(stateColor(QStringLiteral("우려")), s.dark);
    const QColor grey = QColor::fromRgb(0x9E9E9E);
    const auto stateChip = [&s](const QString& word, QWidget* parent) {
        return chip(word.trimmed(), labelAccent(stateColor(word), s.dark), s.dark, parent);
    };
    auto* section = new QFrame(this);
    section->setObjectName(QStringLiteral("counselorSection"));
    auto* sv = new QVBoxLayout(section);
    sv->setContentsMargins(0, 6, 0, 0);
    sv->setSpacing(3);

    // Header: title, trajectory and safety chips, expand mark; a click toggles.
    auto* head = new QPushButton(section);
    head->setObjectName(QStringLiteral("counselorHeader"));
    head->setFlat(true);
    head->setCursor(Qt::PointingHandCursor);
    head->setStyleSheet(QStringLiteral("QPushButton{text-align:left;border:none;padding:0;}"));
    auto* hrow = new QHBoxLayout(head);
    hrow->setContentsMargins(0, 0, 0, 0);
    auto* title = textLabel(QStringLiteral("🪪 ") + bcLabel("briefing_counselor_opinion_title"), head,
                            QStringLiteral("color:%1;font-weight:bold;").arg(accent.name()));
    title->setWordWrap(false);
    hrow->addWidget(title);
    if (!c.trajectory.trimmed().isEmpty()) {
        QLabel* trajectory = chip(bcLabelWith("briefing_trajectory_prefix", QStringLiteral("value"), c.trajectory.trimmed()),
                                  labelAccent(stateColor(c.trajectory), s.dark), s.dark, head);
        trajectory->setObjectName(QStringLiteral("counselorTrajectory"));
        hrow->addWidget(trajectory);
    }
    if (!c.safetyFlags.isEmpty()) {
        QLabel* flags = chip(bcLabelWith("briefing_safety_count", QStringLiteral("count"), QString::number(c.safetyFlags.size())),
                             concern, s.dark, head);
        flags->setObjectName(QStringLiteral("counselorSafetyCount"));
        hrow->addWidget(flags);
    }
    hrow->addStretch();
    hrow->addWidget(new QLabel(s.counselorOpen ? QStringLiteral("⌃") : QStringLiteral("⌄"), head));
    for (QLabel* l : head->findChildren<QLabel*>()) l->setAttribute(Qt::WA_TransparentForMouseEvents);
    head->setMinimumHeight(hrow->sizeHint().height() + 4);
    connect(head, &QPushButton::clicked, this, &BriefingCardView::counselorToggleRequested);
    sv->addWidget(head);

    const QColor text = lib_korv_ui::KorvTheme::current().onSurface;
    const QString dimmed = QStringLiteral("color:%1;").arg(css(text, 0.5));
    const auto sub = [&](const QString& label, const QColor& colour = QColor(), const QString& style = QString()) {
        sv->addSpacing(12);
        auto* l = textLabel(label, section,
                            style.isEmpty() ? QStringLiteral("font-weight:bold;color:%1;").arg((colour.isValid() ? colour : text).name())
                                            : QStringLiteral("font-weight:bold;") + style);
        l->setObjectName(QStringLiteral("counselorSub"));
        sv->addWidget(l);
        sv->addSpacing(3);
    };
    const auto para = [&](const QString& body, QWidget* parent, QVBoxLayout* into) {
        if (body.trimmed().isEmpty()) return;
        into->addWidget(textLabel(body.trimmed(), parent));
    };
    // "key  value": nothing when the value is blank.
    const auto keyValue = [&](const char* key, const QString& value, QWidget* parent, QVBoxLayout* into) {
        if (value.trimmed().isEmpty()) return;
        auto* l = new QLabel(parent);
        l->setWordWrap(true);
        l->setTextFormat(Qt::RichText);
        l->setText(QStringLiteral("<span style=\"font-weight:bold;color:%1\">%2&nbsp;&nbsp;</span>%3")
                       .arg(css(text, 0.6), bcLabel(key).toHtmlEscaped(), value.trimmed().toHtmlEscaped()));
        into->addWidget(l);
    };
    const auto labelLine = [&](const char* key, QWidget* parent, QVBoxLayout* into) {
        into->addWidget(textLabel(bcLabel(key), parent, QStringLiteral("font-weight:bold;color:%1;").arg(css(text, 0.6))));
    };
    const auto bullets = [&](const QStringList& items, const QColor& dot, const QColor& colour, QWidget* parent,
                             QVBoxLayout* into, int indent = 0) {
        if (items.isEmpty()) return;
        QWidget* list = bulletList(items, dot, 0.82, colour, parent);
        list->setContentsMargins(indent, 0, 0, 0);
        into->addWidget(list);
    };

    if (!s.counselorOpen) {
        if (!c.overallClimate.trimmed().isEmpty()) {
            auto* climate = new QLabel(section);
            climate->setObjectName(QStringLiteral("counselorClimateShort"));
            climate->setWordWrap(true);
            climate->setMaximumHeight(climate->fontMetrics().lineSpacing() * 2 + 2);
            climate->setText(c.overallClimate.trimmed());
            climate->setCursor(Qt::PointingHandCursor);
            climate->installEventFilter(this);  // the closed climate lines open the section too
            sv->addWidget(climate);
        }
        v->addWidget(section);
        if (s.counselorFromHeight) animateSectionHeight(section, *s.counselorFromHeight);
        return;
    }
    para(c.overallClimate, section, sv);
    if (!c.professionalOpinion.trimmed().isEmpty()) {
        sub(bcLabel("briefing_counselor_professional_opinion"));
        para(c.professionalOpinion, section, sv);
    }
    if (!c.cumulativePattern.trimmed().isEmpty() || !c.keyTurningPoints.isEmpty() || !c.hypothesesStatus.isEmpty()) {
        sub(bcLabelWith("briefing_cumulative_observation", QStringLiteral("days"), QString::number(c.daysWithHistory)));
        para(c.cumulativePattern, section, sv);
        if (!c.keyTurningPoints.isEmpty()) {
            labelLine("briefing_counselor_turning_points", section, sv);
            bullets(c.keyTurningPoints, accent, text, section, sv);
        }
        if (!c.hypothesesStatus.isEmpty()) {
            labelLine("briefing_counselor_hypotheses", section, sv);
            bullets(c.hypothesesStatus, accent, text, section, sv);
        }
    }
    if (!c.safetyFlags.isEmpty()) {
        sub(bcLabel("briefing_counselor_safety_signals"), concern);
        bullets(c.safetyFlags, concern, concern, section, sv);
    }
    if (!c.concerns.isEmpty()) {
        sub(bcLabel("briefing_concern_label"), labelAccent(stateColor(QStringLiteral("주의")), s.dark));
        for (const CounselorConcern& k : c.concerns) {
            auto* row = new QHBoxLayout;
            if (!k.severity.trimmed().isEmpty()) row->addWidget(stateChip(k.severity, section));
            row->addWidget(textLabel(k.text, section), 1);
            sv->addLayout(row);
            bullets(k.evidence, text, text, section, sv, 8);
        }
    }
    if (!c.students.isEmpty()) {
        sub(bcLabel("briefing_counselor_per_student"));
        const QString tint = css(text, s.dark ? 0.06 : 0.035);
        for (const CounselorStudent& st : c.students) {
            auto* tile = new QFrame(section);
            tile->setObjectName(QStringLiteral("counselorStudent"));
            tile->setStyleSheet(QStringLiteral("QFrame#counselorStudent{background:%1;border-radius:8px;}").arg(tint));
            auto* tv = new QVBoxLayout(tile);
            tv->setSpacing(3);
            auto* row = new QHBoxLayout;
            row->addWidget(textLabel(st.code, tile, QStringLiteral("font-weight:bold;")));
            if (!st.state.trimmed().isEmpty()) row->addWidget(stateChip(st.state, tile));
            if (!st.trend.trimmed().isEmpty() && st.trend.trimmed() != QStringLiteral("해당없음")) row->addWidget(stateChip(st.trend, tile));
            if (!st.confidence.trimmed().isEmpty()) {
                row->addWidget(chip(bcLabelWith("briefing_confidence_prefix", QStringLiteral("value"), st.confidence.trimmed()),
                                    QColor::fromRgb(0x757575), s.dark, tile));
            }
            row->addStretch();
            tv->addLayout(row);
            para(st.emotionalProfile, tile, tv);
            keyValue("briefing_counselor_participation", st.participationPattern, tile, tv);
            keyValue("briefing_counselor_relationship_role", st.relationshipRole, tile, tv);
            if (st.changesVsPrior.trimmed() != QStringLiteral("이력 없음"))
                keyValue("briefing_counselor_vs_prior", st.changesVsPrior, tile, tv);
            if (!st.evidence.isEmpty()) {
                labelLine("briefing_counselor_evidence", tile, tv);
                bullets(st.evidence, accent, accent, tile, tv);
            }
            if (!st.alternativeExplanations.isEmpty()) {
                labelLine("briefing_counselor_alternatives", tile, tv);
                bullets(st.alternativeExplanations, grey, grey, tile, tv);
            }
            if (!st.whatToVerify.isEmpty()) {
                labelLine("briefing_counselor_to_verify", tile, tv);
                bullets(st.whatToVerify, grey, grey, tile, tv);
            }
            keyValue("briefing_counselor_confidence_basis", st.confidenceBasis, tile, tv);
            sv->addWidget(tile);
        }
    }
    if (!c.peerDynamics.isEmpty()) {
        sub(bcLabel("briefing_counselor_peer_dynamics"));
        for (const CounselorDynamic& d : c.peerDynamics) {
            auto* box = new QWidget(section);
            box->setObjectName(QStringLiteral("counselorDynamic"));
            auto* dv = new QVBoxLayout(box);
            dv->setContentsMargins(0, 2, 0, 2);
            dv->setSpacing(2);
            auto* row = new QHBoxLayout;
            if (!d.type.trimmed().isEmpty())
                row->addWidget(chip(d.type.trimmed(), labelAccent(stateColor(d.severity), s.dark), s.dark, box));
            if (!d.severity.trimmed().isEmpty()) row->addWidget(stateChip(d.severity, box));
            if (!d.trend.trimmed().isEmpty() && d.trend.trimmed() != QStringLiteral("해당없음")) row->addWidget(stateChip(d.trend, box));
            if (!d.involved.isEmpty()) row->addWidget(textLabel(d.involved.join(QStringLiteral(", ")), box), 1);
            else row->addStretch();
            dv->addLayout(row);
            para(d.description, box, dv);
            bullets(d.evidence, grey, grey, box, dv, 8);
            sv->addWidget(box);
        }
    }
    if (!c.groupStructure.trimmed().isEmpty()) {
        sub(bcLabel("briefing_counselor_group_structure"));
        para(c.groupStructure, section, sv);
    }
    if (!c.positive.isEmpty()) {
        const QColor good = labelAccent(stateColor(QStringLiteral("안정")), s.dark);
        sub(bcLabel("briefing_counselor_positive"), good);
        bullets(c.positive, good, good, section, sv);
    }
    if (!c.immediate.isEmpty() || !c.thisWeek.isEmpty() || !c.monitor.isEmpty()) {
        sub(bcLabel("briefing_counselor_recommendations"));
        const auto group = [&](const char* key, const QStringList& items) {
            if (items.isEmpty()) return;
            labelLine(key, section, sv);
            bullets(items, accent, text, section, sv);
        };
        group("briefing_counselor_next_class", c.immediate);
        group("this_week", c.thisWeek);
        group("briefing_counselor_keep_watching", c.monitor);
    }
    if (!c.watchNext.isEmpty()) {
        sub(bcLabel("briefing_counselor_watch_next"));
        bullets(c.watchNext, accent, text, section, sv);
    }
    if (!c.dataLimitations.isEmpty()) {
        sub(bcLabel("briefing_counselor_limitations"), QColor(), dimmed);
        const QColor dim = QColor(text.red(), text.green(), text.blue(), 128);
        bullets(c.dataLimitations, dim, dim, section, sv);
    }
    sv->addSpacing(8);
    sv->addWidget(textLabel(bcLabelWith("briefing_counselor_ai_opinion", QStringLiteral("days"), QString::number(c.daysWithHistory)),
                            section, dimmed + QStringLiteral("font-size:11px;")));
    v->addWidget(section);
    if (s.counselorFromHeight) animateSectionHeight(section, *s.counselorFromHeight);
}

bool BriefingCardView::eventFilter(QObject* watched, QEvent* event) {
    if (watched->objectName() == QLatin1String("counselorClimateShort")) {
        if (event->type() == QEvent::MouseButtonPress) return true;
        if (event->type() == QEvent::MouseButtonRelease) {
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) emit counselorToggleRequested();
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

void BriefingCardView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && _header->geometry().contains(event->position().toPoint())) {
        emit toggleRequested();
        return;
    }
    QFrame::mouseReleaseEvent(event);
}
