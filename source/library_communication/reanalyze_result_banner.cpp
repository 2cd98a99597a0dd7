// The floating card that tells the requester of a moderation decision how it
// ended: icon, headline, reason (five lines at most), a hint and a close mark.
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

#include "common/korv_clock.h"
#include "lib_data/localization/korv_localization.h"
#include "library_communication/korv_communication_service_infomation.h"
#include "library_communication/sinks/app_shell_sink.h"

namespace {

class ResultCard final : public QFrame {
public:
    ResultCard(QWidget* host, const QString& labelKey, bool favourable, const QString& reason) : QFrame(host) {
        using korv_localization::getLocalizedLabel;
        setObjectName(QStringLiteral("reanalyzeResultBanner"));
        const QString colour = favourable ? QStringLiteral("#2e7d32") : QStringLiteral("#c62828");
        setStyleSheet(QStringLiteral("#reanalyzeResultBanner { background: palette(base); border: 2px solid %1;"
                                     " border-radius: 10px; }")
                          .arg(colour));
        auto* row = new QHBoxLayout(this);
        auto* icon = new QLabel(favourable ? QStringLiteral("✔") : QStringLiteral("⛨"), this);
        icon->setStyleSheet(QStringLiteral("color: %1; font-size: 20px;").arg(colour));
        row->addWidget(icon, 0, Qt::AlignTop);
        auto* column = new QVBoxLayout();
        auto* headline = new QLabel(getLocalizedLabel(labelKey), this);
        QFont bold = headline->font();
        bold.setBold(true);
        headline->setFont(bold);
        headline->setWordWrap(true);
        column->addWidget(headline);
        if (!reason.isEmpty()) {
            auto* reasonLabel = new QLabel(this);
            const QFontMetrics fm(reasonLabel->font());
            reasonLabel->setWordWrap(true);
            reasonLabel->setMaximumHeight(fm.lineSpacing() * 5);
            reasonLabel->setText(reason);
            column->addWidget(reasonLabel);
        }
        column->addWidget(new QLabel(getLocalizedLabel(QStringLiteral("moderation.reanalyze.banner.tap_to_view")), this));
        row->addLayout(column, 1);
        auto* close = new QToolButton(this);
        close->setText(QStringLiteral("✕"));
        close->setAutoRaise(true);
        connect(close, &QToolButton::clicked, this, [this] { dismiss(); });
        row->addWidget(close, 0, Qt::AlignTop);
        const int top = 8 + host->contentsMargins().top();
        setGeometry(12, top, std::max(0, host->width() - 24), sizeHint().height());
        show();
        raise();
        QPointer<ResultCard> self(this);
        korv::Clock::instance().schedule(std::chrono::seconds(14), this, [self] {
            if (self) self->dismiss();
        });
    }

    void dismiss() {
        if (_dismissed) return;
        _dismissed = true;
        hide();
        deleteLater();
    }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        event->accept();
        dismiss();
    }

private:
    bool _dismissed = false;
};

}  // namespace

void showReanalyzeResultBanner(const QString& labelKey, bool favourable, const QString& reason) {
    QWidget* host = AppShellSink::instance().overlayHost();
    if (!host) return;
    new ResultCard(host, labelKey, favourable, reason);
}
