#include "views/project_room/briefing_card_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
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
    auto* section = new QFrame(this);
    section->setObjectName(QStringLiteral("counselorSection"));
    auto* sv = new QVBoxLayout(section);
    sv->setContentsMargins(0, 6, 0, 0);
    auto* head = new QPushButton(section);
    head->setObjectName(QStringLiteral("counselorHeader"));
    head->setFlat(true);
    QString title = QStringLiteral("🪪 ") + bcLabel("briefing_counselor_opinion_title");
    if (!c.trajectory.trimmed().isEmpty()) title += QStringLiteral("  ") + bcLabelWith("briefing_trajectory_prefix", QStringLiteral("value"), c.trajectory);
    if (!c.safetyFlags.isEmpty()) title += QStringLiteral("  ") + bcLabelWith("briefing_safety_count", QStringLiteral("count"), QString::number(c.safetyFlags.size()));
    head->setText(title + (s.counselorOpen ? QStringLiteral("  ⌃") : QStringLiteral("  ⌄")));
    head->setStyleSheet(QStringLiteral("color:%1;font-weight:bold;text-align:left;").arg(accent.name()));
    connect(head, &QPushButton::clicked, this, &BriefingCardView::counselorToggleRequested);
    sv->addWidget(head);
    const QColor text = lib_korv_ui::KorvTheme::current().onSurface;
    const auto sub = [&](const QString& label, const QColor& colour = QColor()) {
        sv->addSpacing(12);
        sv->addWidget(textLabel(label, section, QStringLiteral("font-weight:bold;color:%1;").arg((colour.isValid() ? colour : text).name())));
    };
    if (!s.counselorOpen) {
        if (!c.overallClimate.trimmed().isEmpty()) {
            auto* climate = new QLabel(section);
            climate->setWordWrap(true);
            climate->setMaximumHeight(climate->fontMetrics().lineSpacing() * 2 + 2);
            climate->setText(c.overallClimate.trimmed());
            sv->addWidget(climate);
        }
        v->addWidget(section);
        return;
    }
    if (!c.overallClimate.trimmed().isEmpty()) sv->addWidget(textLabel(c.overallClimate.trimmed(), section));
    if (!c.professionalOpinion.trimmed().isEmpty()) {
        sub(bcLabel("briefing_counselor_professional_opinion"));
        sv->addWidget(textLabel(c.professionalOpinion.trimmed(), section));
    }
    if (!c.safetyFlags.isEmpty()) {
        sub(bcLabel("briefing_counselor_safety_signals"), concern);
        sv->addWidget(bulletList(c.safetyFlags, concern, 1.0, concern, section));
    }
    if (!c.concerns.isEmpty()) {
        sub(bcLabel("briefing_concern_label"), labelAccent(stateColor(QStringLiteral("주의")), s.dark));
        for (const CounselorConcern& k : c.concerns) {
            auto* row = new QHBoxLayout;
            if (!k.severity.trimmed().isEmpty()) row->addWidget(chip(k.severity, labelAccent(stateColor(k.severity), s.dark), s.dark, section));
            row->addWidget(textLabel(k.text, section), 1);
            sv->addLayout(row);
            if (!k.evidence.isEmpty()) sv->addWidget(bulletList(k.evidence, text, 0.82, text, section));
        }
    }
    if (!c.students.isEmpty()) {
        sub(bcLabel("briefing_counselor_per_student"));
        for (const CounselorStudent& st : c.students) {
            auto* tile = new QFrame(section);
            tile->setObjectName(QStringLiteral("counselorStudent"));
            auto* tv = new QVBoxLayout(tile);
            auto* row = new QHBoxLayout;
            auto* code = textLabel(st.code, tile, QStringLiteral("font-weight:bold;"));
            row->addWidget(code);
            if (!st.state.trimmed().isEmpty()) row->addWidget(chip(st.state, labelAccent(stateColor(st.state), s.dark), s.dark, tile));
            if (!st.trend.trimmed().isEmpty() && st.trend.trimmed() != QStringLiteral("해당없음")) {
                row->addWidget(chip(st.trend, labelAccent(stateColor(st.trend), s.dark), s.dark, tile));
            }
            if (!st.confidence.trimmed().isEmpty()) {
                row->addWidget(chip(bcLabelWith("briefing_confidence_prefix", QStringLiteral("value"), st.confidence),
                                    QColor::fromRgb(0x757575), s.dark, tile));
            }
            row->addStretch();
            tv->addLayout(row);
            if (!st.emotionalProfile.trimmed().isEmpty()) tv->addWidget(textLabel(st.emotionalProfile.trimmed(), tile));
            if (!st.evidence.isEmpty()) tv->addWidget(bulletList(st.evidence, accent, 0.82, text, tile));
            sv->addWidget(tile);
        }
    }
    if (!c.positive.isEmpty()) {
        const QColor good = labelAccent(stateColor(QStringLiteral("안정")), s.dark);
        sub(bcLabel("briefing_counselor_positive"), good);
        sv->addWidget(bulletList(c.positive, good, 1.0, good, section));
    }
    if (!c.immediate.isEmpty() || !c.thisWeek.isEmpty() || !c.monitor.isEmpty()) {
        sub(bcLabel("briefing_counselor_recommendations"));
        const auto group = [&](const char* key, const QStringList& items) {
            if (items.isEmpty()) return;
            sv->addWidget(textLabel(bcLabel(key), section, QStringLiteral("font-weight:bold;")));
            sv->addWidget(bulletList(items, accent, 0.82, text, section));
        };
        group("briefing_counselor_next_class", c.immediate);
        group("this_week", c.thisWeek);
        group("briefing_counselor_keep_watching", c.monitor);
    }
    sv->addWidget(textLabel(bcLabelWith("briefing_counselor_ai_opinion", QStringLiteral("days"), QString::number(c.daysWithHistory)),
                            section, QStringLiteral("color:%1;font-size:11px;").arg(css(text, 0.5))));
    v->addWidget(section);
}

void BriefingCardView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && _header->geometry().contains(event->position().toPoint())) {
        emit toggleRequested();
        return;
    }
    QFrame::mouseReleaseEvent(event);
}
