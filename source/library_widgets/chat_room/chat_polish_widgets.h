#pragma once
// The AI polish as the composer shows it: the word diff of the polished text
// against the typed one, the result banner that offers it, the one-line
// notice banner and the trigger button. The state is the composer
// controller's; these only draw it and forward presses.
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

class ChatComposerController;
class QLabel;
class QScrollArea;

class KorvDotsBounceIndicator;

enum class PolishSpanStyle { plain, changed, personalData };

struct PolishDiffSpan {
    QString text;
    PolishSpanStyle style = PolishSpanStyle::plain;
    bool operator==(const PolishDiffSpan&) const = default;
};

// Runs that spell polished exactly: tokens the polish kept are plain, the
// others changed, and characters of restored personal data marked over both.
QList<PolishDiffSpan> buildPolishDiffSpans(const QString& source, const QString& polished,
                                           const QStringList& piiValues);
// The runs as rich text in the banner's styles (13 px).
QString polishDiffHtml(const QList<PolishDiffSpan>& spans, bool isDark);

struct ChatPolishResultConfig {
    QString sourceText;
    QString polishedText;
    QString comment;
    QStringList piiValues;
    bool isDark = false;
};

class ChatPolishResultBanner : public QWidget {
    Q_OBJECT
public:
    explicit ChatPolishResultBanner(ChatPolishResultConfig config, QWidget* parent = nullptr);
    void setConfig(ChatPolishResultConfig config);
    const ChatPolishResultConfig& config() const { return _config; }
    QWidget* useButton() const { return _use; }

Q_SIGNALS:
    void applyPressed();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void _refresh();
    ChatPolishResultConfig _config;
    QLabel* _comment = nullptr;
    QLabel* _diff = nullptr;
    QScrollArea* _scroll = nullptr;
    QWidget* _use = nullptr;
};

struct ChatPolishNoticeConfig {
    QString message;
    bool isError = false;
    bool isDark = false;
};

class ChatPolishNoticeBanner : public QWidget {
    Q_OBJECT
public:
    explicit ChatPolishNoticeBanner(ChatPolishNoticeConfig config, QWidget* parent = nullptr);
    void setConfig(ChatPolishNoticeConfig config);
    const ChatPolishNoticeConfig& config() const { return _config; }
    QColor noticeColor() const;

Q_SIGNALS:
    void closePressed();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    ChatPolishNoticeConfig _config;
    QLabel* _text = nullptr;
};

// Sparkles while idle (a press polishes), bouncing dots while polishing (a
// press cancels). Redraws on every change of the controller.
class ChatPolishTriggerButton : public QWidget {
    Q_OBJECT
public:
    ChatPolishTriggerButton(ChatComposerController* controller, bool isDark, QWidget* parent = nullptr);
    bool showsBusy() const;
    void press();
    QSize sizeHint() const override;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent*) override;

private:
    void _sync();
    QPointer<ChatComposerController> _controller;
    bool _isDark = false;
    KorvDotsBounceIndicator* _dots = nullptr;
};
