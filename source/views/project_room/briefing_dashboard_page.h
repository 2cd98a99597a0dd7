#pragma once
// The briefing tab of a project room's report: the room's daily AI briefings
// in the server's order under an hourly activity heatmap, with the states that
// replace the list (loading, failed, sign-in needed, no access, empty), the
// expand-all toolbar, local read marks, generate requests for staff and
// saving one briefing as a PDF. A failed fetch keeps what is shown.
#include <memory>
#include <optional>
#include <utility>

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "models/chat_message.h"
#include "models/group/group_type.h"
#include "models/project_room.h"
#include "models/room_main.h"
#include "views/project_room/briefing_marks.h"

class QPropertyAnimation;
class QScrollArea;
class QVBoxLayout;
class QLabel;
class QPushButton;
namespace lib_korv_ui {
class DialogHandle;
}

struct BriefingDashboardParams {
    RoomMainPtr room;
    QList<ChatMessagePtr> messages;
    GroupType groupType = GroupType::UNDEFINED;
    std::optional<QString> briefingDate;
};

class ProjectRoomBriefingDashboardPage : public QWidget {
    Q_OBJECT
public:
    enum class Body { loading, failed, authExpired, accessDenied, list, empty };

    explicit ProjectRoomBriefingDashboardPage(BriefingDashboardParams params, QWidget* parent = nullptr);
    ~ProjectRoomBriefingDashboardPage() override;

    Body body() const;
    const QList<ProjectRoomBriefing>& briefings() const { return _briefings; }
    const QSet<QString>& expandedDates() const { return _expandedDates; }
    const QSet<QString>& readDates() const { return _readDates; }
    const QSet<QString>& counselorExpandedDates() const { return _counselorExpandedDates; }
    const std::optional<ProjectRoomActivity>& activity() const { return _activity; }
    const QMap<QString, DaySafety>& safetyByDay() const { return _safetyByDay; }
    const QSet<QString>& flaggedHourCells() const { return _flaggedHourCells; }
    bool isGenerating() const { return _generating; }
    const std::optional<QString>& downloadingDate() const { return _downloadingDate; }
    // How many loads have applied their result (tests wait on it).
    int appliedLoads() const { return _appliedLoads; }

    QCoro::Task<void> load(bool isAuthRetry = false);
    void markRead(const QString& date);
    void toggleCard(const QString& date);
    void toggleCounselor(const QString& date);
    // Scrolls (animated) so that the card's top sits at 2 % of the viewport.
    void scrollToCard(const QString& date, int durationMs);
    static constexpr int kFirstScrollMs = 350;
    static constexpr int kSecondScrollMs = 200;
    bool allExpanded() const;
    void toggleAll();
    QCoro::Task<void> triggerToday();
    QCoro::Task<void> triggerDate(QString date);
    QCoro::Task<void> downloadBriefing(QString date);
    // The detail of held messages of one day: counts per member, no content.
    QCoro::Task<void> showSafetyDetail(QString date);
    // Lines of that dialog (tests read them).
    static QStringList safetyDetailLines(const DaySafety& day);

Q_SIGNALS:
    void loadApplied();

private:
    void computeSafety();
    void rebuild();
    QWidget* buildHeader();
    QWidget* buildMessageState(const char* icon, const char* title, const char* text);
    QWidget* buildToolbar();
    void snack(const QString& text);

    BriefingDashboardParams _params;
    bool _loading = true;
    bool _loadFailed = false;
    bool _authExpired = false;
    bool _accessDenied = false;
    bool _generating = false;
    bool _authRetried = false;
    std::optional<QString> _downloadingDate;
    QList<ProjectRoomBriefing> _briefings;
    bool _hasShown = false;  // some load applied a list from the server
    QSet<QString> _expandedDates;
    QSet<QString> _counselorExpandedDates;
    QSet<QString> _readDates;
    std::optional<ProjectRoomActivity> _activity;
    QMap<QString, DaySafety> _safetyByDay;
    QSet<QString> _flaggedHourCells;
    int _appliedLoads = 0;

    QVBoxLayout* _column = nullptr;
    QWidget* _header = nullptr;
    QPushButton* _generateButton = nullptr;
    QScrollArea* _scroll = nullptr;
    QHash<QString, QPointer<QWidget>> _cardWidgets;
    QPointer<QPropertyAnimation> _scrollAnimation;
    // The card whose counselor section was just toggled and that section's height.
    std::optional<std::pair<QString, int>> _counselorFrom;
    std::shared_ptr<lib_korv_ui::DialogHandle> _snack;
};
