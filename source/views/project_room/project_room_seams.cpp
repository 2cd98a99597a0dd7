#include "views/project_room/project_room_seams.h"

#include <stdexcept>

#include <QBuffer>
#include <QFile>
#include <QLabel>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextDocument>

#include "lib_data/localization/korv_localization.h"
#include "lib_data/transfer_helper.h"
#include "library_widgets/korv_dialogs.h"
#include "platform/async.h"

QWidget* RoomAnalyticsSink::createDashboard(RoomMainPtr, QList<ChatMessagePtr>, GroupType) {
    notWired("createDashboard");
    auto* placeholder = new QLabel(korv_localization::getLocalizedLabel(QStringLiteral("report_analytics_unavailable")));
    placeholder->setObjectName(QStringLiteral("roomAnalyticsPlaceholder"));
    placeholder->setAlignment(Qt::AlignCenter);
    placeholder->setWordWrap(true);
    return placeholder;
}

namespace project_room_pdf_detail {
QString escapeHtml(const QString& s) { return s.toHtmlEscaped(); }

QString bulletBlock(const QString& title, const QStringList& items) {
    if (items.isEmpty()) return {};
    QString html = QStringLiteral("<h3>") + escapeHtml(title) + QStringLiteral("</h3><ul>");
    for (const QString& item : items) html += QStringLiteral("<li>") + escapeHtml(item) + QStringLiteral("</li>");
    return html + QStringLiteral("</ul>");
}

QString paragraphBlock(const QString& title, const QString& text) {
    if (text.trimmed().isEmpty()) return {};
    return QStringLiteral("<h3>") + escapeHtml(title) + QStringLiteral("</h3><p>") + escapeHtml(text.trimmed()) +
           QStringLiteral("</p>");
}

QString label(const char* key) { return korv_localization::getLocalizedLabel(QString::fromLatin1(key)); }
}  // namespace project_room_pdf_detail

// Without the analytics builder: the briefing pages only (the activity report
// is the analytics' own document).
QCoro::Task<QByteArray> RoomAnalyticsSink::buildReportPdf(ReportPdfRequest request) {
    using namespace project_room_pdf_detail;
    notWired("buildReportPdf");
    QString html;
    const QString roomName = request.room ? request.room->displayRoomName : QString();
    html += QStringLiteral("<h1>") + escapeHtml(roomName) + QStringLiteral("</h1>");
    if (request.includeBriefings) {
        for (const ProjectRoomBriefing& b : request.briefings) {
            html += QStringLiteral("<h2>") + escapeHtml(b.date) + QStringLiteral("</h2>");
            if (!b.headline.isEmpty()) html += QStringLiteral("<p><b>") + escapeHtml(b.headline) + QStringLiteral("</b></p>");
            html += paragraphBlock(label("briefing_overall"), b.assessment);
            if (!b.summary.trimmed().isEmpty()) html += QStringLiteral("<p>") + escapeHtml(b.summary) + QStringLiteral("</p>");
            html += bulletBlock(label("briefing_section_risk"), b.risks);
            html += bulletBlock(label("briefing_section_concern"), b.concerns);
            html += bulletBlock(label("briefing_section_activity"), b.activities);
            html += bulletBlock(label("briefing_section_learning"), b.learning);
            html += paragraphBlock(label("briefing_section_collaboration"), b.collaboration);
            html += paragraphBlock(label("briefing_section_wellbeing"), b.wellbeing);
            html += bulletBlock(label("briefing_section_teacher_actions"), b.teacherActions);
            html += bulletBlock(label("briefing_section_teacher_suggestions"), b.teacherSuggestions);
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setResolution(96);
        QTextDocument doc;
        doc.setHtml(html);
        doc.setPageSize(writer.pageLayout().paintRectPixels(96).size());
        doc.print(&writer);
    }
    if (bytes.isEmpty()) throw std::runtime_error("the PDF writer produced nothing");
    co_return bytes;
}

namespace project_room_files {

QString safeFileStem(const QString& name) {
    QString out;
    bool inRun = false;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        const bool keep = (u < 128 && (QChar(u).isLetterOrNumber() || u == '_')) || (u >= 0xAC00 && u <= 0xD7A3);
        if (keep) {
            out += c;
            inRun = false;
        } else if (!inRun) {
            out += QLatin1Char('_');
            inRun = true;
        }
    }
    return out;
}

QString briefingFileName(const RoomMain& room, const QString& date) {
    QString name = room.displayRoomName.trimmed();
    if (name.isEmpty()) name = room.roomname.trimmed();
    if (name.isEmpty()) name = room.roomcode;
    return QStringLiteral("브리핑_") + safeFileStem(name) + QLatin1Char('_') + date + QStringLiteral(".pdf");
}

QString reportFileName(const RoomMain& room) {
    const QString shown = room.displayRoomName.isEmpty() ? room.roomname : room.displayRoomName;
    QString stem = safeFileStem(shown);
    if (stem.isEmpty()) stem = QStringLiteral("room");
    return stem + QStringLiteral("_활동보고서.pdf");
}

void writeBytes(const QString& path, const QByteArray& bytes) {
    QSaveFile file(transfer_helper::normalizeNFD2NFC(path));
    if (!file.open(QIODevice::WriteOnly)) throw std::runtime_error(file.errorString().toStdString());
    if (file.write(bytes) != bytes.size() || !file.commit()) throw std::runtime_error(file.errorString().toStdString());
}

}  // namespace project_room_files

namespace project_room_ui {

QCoro::Task<void> saveThroughDialog(QWidget* context, QString title, QString proposedName, QByteArray bytes) {
    auto picked = korv::startDetached(lib_korv_ui::showSaveFileDialog(context, title, proposedName));
    const std::optional<QString> path = co_await picked->wait(context);
    if (path) project_room_files::writeBytes(*path, bytes);
}

void replaceSnack(std::shared_ptr<lib_korv_ui::DialogHandle>& current, QWidget* context, const QString& text) {
    if (current) current->close();
    lib_korv_ui::DialogRequest request;
    request.kind = lib_korv_ui::DialogKind::snackBar;
    request.text = text;
    request.duration = std::chrono::seconds(3);
    request.dismissible = true;
    current = lib_korv_ui::DialogPresenter::instance().present(context, request);
}

}  // namespace project_room_ui
