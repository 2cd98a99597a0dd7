#include "library_widgets/bubbles/reaction_sheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "common/debug_log.h"
#include "common/room_group_context.h"
#include "common/user_display_names.h"
#include "lib_data/localization/korv_localization.h"
#include "library_communication/korv_communication_service_infomation.h"
#include "library_statusManager/korv_interface_provider.h"
#include "library_statusManager/schedule_interface_provider.h"
#include "library_widgets/foundation/korv_icons.h"
#include "library_widgets/foundation/korv_theme.h"
#include "library_widgets/kit_pictures/korv_profile_pictures.h"
#include "library_widgets/sheets/korv_bottom_sheet.h"
#include "models/room_main.h"
#include "models/user.h"
#include "platform/async.h"

namespace bubbles {

namespace reaction_sheet_detail {

BubbleReactionSource*& source() {
    static BubbleReactionSource* current = nullptr;
    return current;
}

const QString kCheck = QStringLiteral("✅");

void sendEmotionSignal(const korv::Json& payload, const QString& roomcode) {
    const User me = KORV_INTERFACE_PROVIDER::instance().loginUserInfo();
    korv::runDetached(
        [](User me, korv::Json payload, QString roomcode) -> QCoro::Task<void> {
            // Named: g++ 12 mishandles braced temporaries of an await expression.
            const QStringList noReceivers;
            const QString task = QStringLiteral("EMOTION");
            const std::optional<QStringList> rooms = QStringList{roomcode};
            co_await KORV_SOCKETSERVICE_PROVIDER::instance().sendTaskSignal(me, noReceivers, payload, task, rooms);
        }(me, payload, roomcode),
        "ReactionSheet.sendTaskSignal");
}

// The heading's expression: text at 20, or the check mark in a round badge.
class ExpressionMark : public QWidget {
public:
    explicit ExpressionMark(QString expression, QWidget* parent = nullptr)
        : QWidget(parent), _expression(std::move(expression)) {
        setFixedSize(_expression == kCheck ? QSize(24, 24) : QSize(30, 28));
        setAccessibleName(_expression);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (_expression == kCheck) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0xFF1E88E5));
            p.drawEllipse(QRectF(0, 0, 24, 24));
            lib_korv_ui::paintMaterialIcon(p, QRectF(5, 5, 14, 14), u"check", QColor::fromRgba(0xFFFCFCFE), 14);
            return;
        }
        QFont font = lib_korv_ui::korvFont(20);
        font.setFamilies({QStringLiteral("Noto Color Emoji"), font.family()});
        p.setFont(font);
        p.drawText(rect(), Qt::AlignCenter, _expression);
    }

private:
    QString _expression;
};

class ThumbMark : public QWidget {
public:
    explicit ThumbMark(QString image, QWidget* parent = nullptr) : QWidget(parent) {
        _config.image = std::move(image);
        _config.size = 34;
        setFixedSize(34, 34);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        lib_korv_ui::CommonProfileThumbImageWidget::paint(p, QPointF(0, 0), _config);
    }

private:
    lib_korv_ui::KorvProfileThumbConfig _config;
};

}  // namespace reaction_sheet_detail

void setBubbleReactionSource(BubbleReactionSource* source) { reaction_sheet_detail::source() = source; }
BubbleReactionSource* bubbleReactionSource() { return reaction_sheet_detail::source(); }

QString reactionSheetGroupCode(const QString& roomcode) {
    const auto room = KORV_INTERFACE_PROVIDER::instance().getRoomInfofromRoomCode(roomcode);
    return room ? room_group_context::roomGroupCodeOf(*room) : KORV_INTERFACE_PROVIDER::instance().loginUserInfo().groupCode;
}

QList<ReactionSheetSection> reactionSheetSections(const QList<EmotionGroup>& groups, const QString& groupCode,
                                                  const QString& myUsercode) {
    QList<ReactionSheetSection> sections;
    for (const EmotionGroup& group : groups) {
        if (group.usercodes.isEmpty()) continue;
        ReactionSheetSection section;
        section.expression = group.expression;
        if (group.usercodes.size() > 3)
            section.countLabel = korv_localization::getLocalizedLabelWithParams(
                QStringLiteral("person_count"), {{QStringLiteral("count"), QString::number(group.usercodes.size())}});
        for (int i = 0; i < group.usercodes.size(); ++i) {
            // A copy: the sheet never holds the pool's record.
            const User user = *KORV_INTERFACE_PROVIDER::instance().PickUserFromPool(groupCode, group.usercodes[i]);
            ReactionSheetRow row;
            row.usercode = group.usercodes[i];
            row.name = getUserNameFromInfomation(&user);
            row.thumb = user.userImagethumb.isEmpty() ? user.userImage : user.userImagethumb;
            row.mine = !myUsercode.isEmpty() && row.usercode == myUsercode;
            row.emotioncode = i < group.emotioncodes.size() ? group.emotioncodes[i] : QString();
            section.rows << row;
        }
        sections << section;
    }
    return sections;
}

QCoro::Task<void> takeBackReaction(ReactionSheetContext context, ReactionSheetSection section, ReactionSheetRow row) {
    if (!context.source) co_return;
    korv::Json list = korv::Json::array();
    list.push_back(korv::Json{{"expression", section.expression.toStdString()}});
    // Not caught here: a failed change must not send the signal.
    co_await context.source->setEmotionAsList(QStringLiteral("modify"), context.myUsercode, context.msgcode,
                                              QString::fromStdString(list.dump()), context.roomcode,
                                              QStringLiteral("Y"), row.emotioncode);
    korv::Json payload = korv::Json::object();
    payload["method"] = "EMOTION";
    payload["groupcode"] = context.groupCode.toStdString();
    payload["roomcode"] = context.roomcode.toStdString();
    payload["usercode"] = context.myUsercode.toStdString();
    if (context.sendSignal) context.sendSignal(payload, context.roomcode);
}

BubbleReactionSheetPanel::BubbleReactionSheetPanel(ReactionSheetContext context, QList<ReactionSheetSection> sections,
                                                   QWidget* parent)
    : QWidget(parent), _context(std::move(context)), _sections(std::move(sections)) {
    using namespace reaction_sheet_detail;
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);
    auto* body = new QWidget(scroll);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(16, 8, 16, 16);
    column->setSpacing(4);
    const QColor grey = QColor(0xFF9E9E9E);
    for (int s = 0; s < _sections.size(); ++s) {
        const ReactionSheetSection& section = _sections[s];
        auto* heading = new QToolButton(body);
        heading->setCheckable(true);
        heading->setChecked(true);
        heading->setAutoRaise(true);
        heading->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
        heading->setAccessibleName(section.expression);
        auto* headingRow = new QHBoxLayout(heading);
        headingRow->setContentsMargins(4, 2, 4, 2);
        headingRow->addWidget(new ExpressionMark(section.expression, heading));
        if (!section.countLabel.isEmpty()) {
            auto* count = new QLabel(section.countLabel, heading);
            count->setStyleSheet(QStringLiteral("color: %1;").arg(grey.name()));
            headingRow->addWidget(count);
        }
        headingRow->addStretch();
        heading->setMinimumHeight(34);
        heading->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        column->addWidget(heading);

        auto* rows = new QWidget(body);
        auto* rowsLayout = new QVBoxLayout(rows);
        rowsLayout->setContentsMargins(8, 0, 0, 8);
        rowsLayout->setSpacing(6);
        for (int r = 0; r < section.rows.size(); ++r) {
            const ReactionSheetRow& row = section.rows[r];
            auto* line = new QWidget(rows);
            line->setObjectName(QStringLiteral("reaction_row"));
            auto* lineLayout = new QHBoxLayout(line);
            lineLayout->setContentsMargins(0, 0, 0, 0);
            lineLayout->setSpacing(5);
            lineLayout->addWidget(new ThumbMark(row.thumb, line));
            lineLayout->addWidget(new QLabel(row.name, line), 1);
            if (row.mine) {
                auto* cancelButton =
                    new QPushButton(korv_localization::getLocalizedLabel(QStringLiteral("cancel")), line);
                cancelButton->setObjectName(QStringLiteral("reaction_cancel"));
                connect(cancelButton, &QPushButton::clicked, this, [this, s, r] { cancel(s, r); });
                lineLayout->addWidget(cancelButton);
            }
            rowsLayout->addWidget(line);
        }
        column->addWidget(rows);
        connect(heading, &QToolButton::toggled, rows, &QWidget::setVisible);
    }
    column->addStretch();
    scroll->setWidget(body);
}

void BubbleReactionSheetPanel::cancel(int section, int row) {
    const QPointer<BubbleReactionSheetPanel> self(this);
    korv::runDetached(
        [](QPointer<BubbleReactionSheetPanel> self, ReactionSheetContext context, ReactionSheetSection section,
           ReactionSheetRow row) -> QCoro::Task<void> {
            co_await takeBackReaction(context, section, row);
            if (self) Q_EMIT self->finished();
        }(self, _context, _sections[section], _sections[section].rows[row]),
        "ReactionSheet.takeBack");
}

void showReactionSheet(QWidget* context, const ChatBubbleData& data, const QList<EmotionGroup>& groups) {
    ReactionSheetContext sheet;
    sheet.roomcode = data.roomcode;
    sheet.msgcode = data.msgcode;
    sheet.groupCode = reactionSheetGroupCode(data.roomcode);
    sheet.myUsercode = KORV_INTERFACE_PROVIDER::instance().loginUserInfo().userCode;
    sheet.source = bubbleReactionSource();
    sheet.sendSignal = &reaction_sheet_detail::sendEmotionSignal;
    const QList<ReactionSheetSection> sections = reactionSheetSections(groups, sheet.groupCode, sheet.myUsercode);
    QWidget* window = context ? context->window() : nullptr;
    const int screenHeight = window ? window->height() : 800;
    lib_korv_ui::KorvSheetOptions options;
    options.topCornerRadius = 16;
    korv::runDetached(
        [](QPointer<QWidget> context, ReactionSheetContext sheet, QList<ReactionSheetSection> sections,
           lib_korv_ui::KorvSheetOptions options, int screenHeight) -> QCoro::Task<void> {
            if (!context) co_return;
            const lib_korv_ui::KorvSheetBuilder builder =
                [sheet, sections, screenHeight](std::function<void(QVariant)> close) -> QWidget* {
                    auto* panel = new BubbleReactionSheetPanel(sheet, sections);
                    // Dragged between 30 % and 90 % of the window's height.
                    panel->setMinimumHeight(int(screenHeight * 0.3));
                    panel->setMaximumHeight(int(screenHeight * 0.9));
                    QObject::connect(panel, &BubbleReactionSheetPanel::finished, panel,
                                     [close] { close(QVariant()); });
                    return panel;
                };
            co_await lib_korv_ui::showKorvStandardBottomSheet(context.data(), builder, options);
        }(QPointer<QWidget>(context), sheet, sections, options, screenHeight),
        "ReactionSheet.show");
}

QList<BubbleReaction> ProviderBottomSource::reactions(const QString& roomcode, const QString& msgcode) const {
    QList<BubbleReaction> reactions;
    if (BubbleReactionSource* source = bubbleReactionSource())
        for (const EmotionGroup& group : source->summaryFor(roomcode, msgcode))
            if (!group.usercodes.isEmpty()) reactions << BubbleReaction{group.expression, int(group.usercodes.size())};
    return reactions;
}

BubbleScheduleChip ProviderBottomSource::schedules(const QString& roomcode, const QString& msgcode) const {
    BubbleScheduleChip chip;
    const QList<KorvSchedule> found = SCHEDULE_INTERFACE_PROVIDER::instance().get_ChatSchedules(roomcode, msgcode);
    chip.count = int(found.size());
    const korv::TimePoint now = korv::nowMicros();
    chip.anyOpen = std::any_of(found.begin(), found.end(), [now](const KorvSchedule& s) { return !s.checkPastSchedule(now); });
    return chip;
}

void ProviderBottomSource::openReactionSheet(const ChatBubbleData& data, QWidget* context) {
    BubbleReactionSource* source = bubbleReactionSource();
    if (!source) return;
    QList<EmotionGroup> kept;
    for (const EmotionGroup& group : source->summaryFor(data.roomcode, data.msgcode))
        if (!group.usercodes.isEmpty()) kept << group;
    if (!kept.isEmpty()) showReactionSheet(context, data, kept);
}

}  // namespace bubbles
