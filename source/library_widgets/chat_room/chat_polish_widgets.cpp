#include "library_widgets/chat_room/chat_polish_widgets.h"

#include <vector>

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "common/debug_log.h"
#include "lib_data/localization/korv_localization.h"
#include "library_widgets/controls/korv_small_controls.h"
#include "library_widgets/foundation/korv_icons.h"
#include "library_widgets/foundation/korv_theme.h"
#include "library_widgets/shell/korv_look.h"
#include "platform/async.h"
#include "services/chat_room/chat_composer_controller.h"

namespace polish_widgets_detail {

constexpr QRgb kPolishAccent = 0xFF1E88E5;
constexpr QRgb kPolishChanged = 0xFF1565C0;
constexpr QRgb kPolishPersonal = 0xFFE53935;
constexpr QRgb kNoticeWarning = 0xFFFB8C00;

QString polishLabel(const char* key) { return korv_localization::getLocalizedLabel(QString::fromLatin1(key)); }

// Every whitespace character is a token; every run of other characters one.
QStringList polishTokenize(const QString& text) {
    QStringList tokens;
    QString run;
    for (const QChar c : text) {
        if (c.isSpace()) {
            if (!run.isEmpty()) tokens << std::exchange(run, QString());
            tokens << QString(c);
        } else {
            run += c;
        }
    }
    if (!run.isEmpty()) tokens << run;
    return tokens;
}

QColor polishPlainColor(bool isDark) { return isDark ? QColor(255, 255, 255, 179) : QColor(0, 0, 0, 138); }

QString polishCss(const QColor& c) {
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF(), 0, 'f', 3);
}

// A small round "×" button.
QToolButton* polishCloseButton(QWidget* parent, const QColor& color) {
    auto* b = new QToolButton(parent);
    b->setAutoRaise(true);
    b->setText(QStringLiteral("×"));
    b->setFont(lib_korv_ui::korvFont(16));
    b->setStyleSheet(QStringLiteral("QToolButton{border:none;color:%1;padding:0 4px;}").arg(polishCss(color)));
    b->setCursor(Qt::PointingHandCursor);
    b->setAccessibleName(polishLabel("chat_composer_close_banner"));
    return b;
}

}  // namespace polish_widgets_detail

using namespace polish_widgets_detail;

QList<PolishDiffSpan> buildPolishDiffSpans(const QString& source, const QString& polished,
                                           const QStringList& piiValues) {
    const QStringList s = polishTokenize(source);
    const QStringList p = polishTokenize(polished);
    const qsizetype n = s.size();
    const qsizetype m = p.size();
    std::vector<std::vector<int>> table(n + 1, std::vector<int>(m + 1, 0));
    for (qsizetype i = 1; i <= n; ++i) {
        for (qsizetype j = 1; j <= m; ++j) {
            table[i][j] = s[i - 1] == p[j - 1] ? table[i - 1][j - 1] + 1 : std::max(table[i - 1][j], table[i][j - 1]);
        }
    }
    std::vector<bool> kept(m, false);
    for (qsizetype i = n, j = m; i > 0 && j > 0;) {
        if (s[i - 1] == p[j - 1]) {
            kept[j - 1] = true;
            --i;
            --j;
        } else if (table[i - 1][j] > table[i][j - 1]) {
            --i;
        } else {
            --j;
        }
    }
    const auto tokenStyle = [&](qsizetype j) { return kept[j] ? PolishSpanStyle::plain : PolishSpanStyle::changed; };
    QList<PolishDiffSpan> out;
    bool anyValue = false;
    for (const QString& v : piiValues) anyValue = anyValue || !v.isEmpty();
    if (!anyValue) {
        for (qsizetype j = 0; j < m; ++j) out.append({p[j], tokenStyle(j)});
        return out;
    }
    // Styles per code unit, personal data laid over the token styles.
    std::vector<PolishSpanStyle> styles;
    styles.reserve(polished.size());
    for (qsizetype j = 0; j < m; ++j) styles.insert(styles.end(), p[j].size(), tokenStyle(j));
    for (const QString& value : piiValues) {
        if (value.isEmpty()) continue;
        for (qsizetype k = polished.indexOf(value); k >= 0; k = polished.indexOf(value, k + value.size())) {
            const qsizetype end = std::min<qsizetype>(k + value.size(), polished.size());
            for (qsizetype x = k; x < end; ++x) styles[x] = PolishSpanStyle::personalData;
        }
    }
    for (qsizetype x = 0; x < polished.size(); ++x) {
        if (!out.isEmpty() && out.last().style == styles[x]) {
            out.last().text += polished[x];
        } else {
            out.append({QString(polished[x]), styles[x]});
        }
    }
    return out;
}

QString polishDiffHtml(const QList<PolishDiffSpan>& spans, bool isDark) {
    QString html = QStringLiteral("<span style=\"font-size:13px; white-space:pre-wrap;\">");
    for (const PolishDiffSpan& span : spans) {
        QString style;
        switch (span.style) {
        case PolishSpanStyle::plain: style = QStringLiteral("color:%1;").arg(polishCss(polishPlainColor(isDark))); break;
        case PolishSpanStyle::changed:
            style = QStringLiteral("color:%1; font-weight:700;").arg(polishCss(QColor::fromRgba(kPolishChanged)));
            break;
        case PolishSpanStyle::personalData:
            style = QStringLiteral("color:%1; font-weight:700;").arg(polishCss(QColor::fromRgba(kPolishPersonal)));
            break;
        }
        html += QStringLiteral("<span style=\"") + style + QStringLiteral("\">") +
                span.text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br/>")) + QStringLiteral("</span>");
    }
    return html + QStringLiteral("</span>");
}

// ---- result banner

ChatPolishResultBanner::ChatPolishResultBanner(ChatPolishResultConfig config, QWidget* parent)
    : QWidget(parent), _config(std::move(config)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(13, 8, 10, 8);
    column->setSpacing(6);

    auto* header = new QHBoxLayout();
    header->setSpacing(6);
    auto* sparkle = new QLabel(this);
    sparkle->setFixedSize(18, 18);
    sparkle->setFont(lib_korv_ui::materialIconFont(16));
    sparkle->setText(QString(QChar(static_cast<char16_t>(lib_korv_ui::materialCodePoint(u"auto_awesome")))));
    sparkle->setStyleSheet(QStringLiteral("color:%1;").arg(polishCss(QColor::fromRgba(kPolishAccent))));
    header->addWidget(sparkle);
    auto* titles = new QVBoxLayout();
    titles->setSpacing(0);
    auto* title = new QLabel(polishLabel("polish_result"), this);
    title->setFont(lib_korv_ui::korvFont(12, QFont::DemiBold));
    title->setStyleSheet(QStringLiteral("color:%1;").arg(polishCss(QColor::fromRgba(kPolishAccent))));
    titles->addWidget(title);
    _comment = new QLabel(this);
    _comment->setFont(lib_korv_ui::korvFont(10));
    _comment->setWordWrap(true);
    _comment->setMaximumHeight(28);
    titles->addWidget(_comment);
    header->addLayout(titles, 1);
    auto* use = new QToolButton(this);
    use->setText(polishLabel("use"));
    use->setFont(lib_korv_ui::korvFont(12, QFont::DemiBold));
    use->setCursor(Qt::PointingHandCursor);
    use->setStyleSheet(QStringLiteral("QToolButton{background:%1;color:white;border:none;border-radius:12px;"
                                      "padding:3px 12px;}QToolButton:focus{border:2px solid white;}")
                           .arg(polishCss(QColor::fromRgba(kPolishAccent))));
    connect(use, &QToolButton::clicked, this, &ChatPolishResultBanner::applyPressed);
    _use = use;
    header->addWidget(use, 0, Qt::AlignTop);
    column->addLayout(header);

    auto* divider = new QFrame(this);
    divider->setFixedHeight(1);
    divider->setObjectName(QStringLiteral("polishDivider"));
    column->addWidget(divider);

    _diff = new QLabel(this);
    _diff->setTextFormat(Qt::RichText);
    _diff->setWordWrap(true);
    _diff->setTextInteractionFlags(Qt::TextSelectableByMouse);
    _scroll = new QScrollArea(this);
    _scroll->setWidget(_diff);
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setMaximumHeight(150);
    _scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget{background:transparent;}"));
    column->addWidget(_scroll);
    _refresh();
}

void ChatPolishResultBanner::setConfig(ChatPolishResultConfig config) {
    _config = std::move(config);
    _refresh();
}

void ChatPolishResultBanner::_refresh() {
    const bool showComment = debugAreaFlag(DebugArea::AIASSISTANT) && !_config.comment.isEmpty();
    _comment->setVisible(showComment);
    _comment->setText(showComment ? _config.comment : QString());
    _comment->setStyleSheet(QStringLiteral("color:%1;").arg(polishCss(polishPlainColor(_config.isDark))));
    QColor line = QColor::fromRgba(kPolishAccent);
    line.setAlphaF(0.25);
    findChild<QFrame*>(QStringLiteral("polishDivider"))->setStyleSheet(QStringLiteral("background:%1;").arg(polishCss(line)));
    _diff->setText(polishDiffHtml(buildPolishDiffSpans(_config.sourceText, _config.polishedText, _config.piiValues),
                                  _config.isDark));
    _diff->adjustSize();
    _scroll->setMinimumHeight(std::min(150, _diff->heightForWidth(std::max(100, width() - 30))));
    updateGeometry();
    update();
}

void ChatPolishResultBanner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor tint = QColor::fromRgba(kPolishAccent);
    tint.setAlphaF(_config.isDark ? 0.16 : 0.10);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()), 5, 5);
    p.fillPath(box, tint);
    p.setClipPath(box);
    p.fillRect(QRectF(0, 0, 3, height()), QColor::fromRgba(kPolishAccent));
}

// ---- notice banner

ChatPolishNoticeBanner::ChatPolishNoticeBanner(ChatPolishNoticeConfig config, QWidget* parent)
    : QWidget(parent), _config(std::move(config)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 6, 4, 6);
    row->setSpacing(8);
    row->addSpacing(3);
    _text = new QLabel(this);
    _text->setWordWrap(true);
    _text->setFont(lib_korv_ui::korvFont(12));
    row->addWidget(_text, 1);
    auto* close = polishCloseButton(this, noticeColor());
    connect(close, &QToolButton::clicked, this, &ChatPolishNoticeBanner::closePressed);
    row->addWidget(close, 0, Qt::AlignVCenter);
    setConfig(_config);
}

QColor ChatPolishNoticeBanner::noticeColor() const {
    return QColor::fromRgba(_config.isError ? kPolishPersonal : kNoticeWarning);
}

void ChatPolishNoticeBanner::setConfig(ChatPolishNoticeConfig config) {
    _config = std::move(config);
    _text->setText(_config.message);
    _text->setStyleSheet(QStringLiteral("color:%1;").arg(polishCss(noticeColor())));
    update();
}

void ChatPolishNoticeBanner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor tint = noticeColor();
    tint.setAlphaF(_config.isDark ? 0.18 : 0.10);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()), 5, 5);
    p.fillPath(box, tint);
    p.fillRect(QRectF(8, (height() - 24) / 2.0, 3, 24), noticeColor());
}

// ---- trigger

ChatPolishTriggerButton::ChatPolishTriggerButton(ChatComposerController* controller, bool isDark, QWidget* parent)
    : QWidget(parent), _controller(controller), _isDark(isDark) {
    setFixedSize(40, 40);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    KorvDotsBounceConfig dots;
    dots.size = 6;
    dots.color = QColor::fromRgba(kPolishAccent);
    dots.spacing = 3;
    dots.bounceHeight = 3;
    _dots = new KorvDotsBounceIndicator(dots, this);
    _dots->setGeometry(4, 10, 32, 20);
    _dots->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (controller) connect(controller, &ChatComposerController::changed, this, &ChatPolishTriggerButton::_sync);
    _sync();
}

bool ChatPolishTriggerButton::showsBusy() const { return _controller && _controller->isPolishing(); }

void ChatPolishTriggerButton::_sync() {
    const bool busy = showsBusy();
    _dots->setVisible(busy);
    setObjectName(busy ? QStringLiteral("polish-busy") : QStringLiteral("polish-idle"));
    setAccessibleName(polishLabel(busy ? "chat_composer_polish_cancel" : "chat_composer_polish"));
    update();
}

QSize ChatPolishTriggerButton::sizeHint() const { return {40, 40}; }

void ChatPolishTriggerButton::press() {
    if (!_controller) return;
    if (_controller->isPolishing()) {
        _controller->cancelPolishing();
        return;
    }
    korv::runDetached(_controller->triggerPolish(this), "ChatComposerV2 polish");
}

void ChatPolishTriggerButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) press();
}

void ChatPolishTriggerButton::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        press();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ChatPolishTriggerButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (hasFocus()) {
        p.setPen(QPen(lib_korv_ui::KorvTheme::current().focus, 1.5));
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 18, 18);
    }
    if (showsBusy()) return;
    p.setPen(Qt::NoPen);
    p.setBrush(_isDark ? QColor(255, 255, 255, 30) : QColor(255, 255, 255, 160));
    p.drawRoundedRect(QRectF(rect()).adjusted(3, 3, -3, -3), 18, 18);
    lib_korv_ui::paintMaterialIcon(p, QRectF(rect()), u"auto_awesome", QColor::fromRgba(kPolishAccent), 20);
}
