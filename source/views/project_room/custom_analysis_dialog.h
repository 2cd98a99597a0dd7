#pragma once
// The creator's editor of a project room's briefing configuration: whether
// the daily briefing holds the standard part, and a free custom request the
// server adds to every briefing. Saving is impossible until a read succeeded,
// so defaults never overwrite a stored request; a failed save keeps the text.
#include <memory>

#include <QDialog>
#include <qcoro/qcorotask.h>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedLayout;
class QToolButton;
class QVBoxLayout;
namespace lib_korv_ui {
class DialogHandle;
}

class CustomAnalysisDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kLimitStandard = 500;
    static constexpr int kLimitCustomOnly = 1000;

    CustomAnalysisDialog(QString roomCode, bool asSheet, QWidget* parent = nullptr);
    ~CustomAnalysisDialog() override;

    // "saved" after a successful save; empty otherwise.
    const QString& outcome() const { return _outcome; }

    bool isLoading() const { return _loading; }
    bool loadFailed() const { return _loadFailed; }
    bool isSaving() const { return _saving; }
    bool standardOn() const { return _standardOn; }
    bool helpOpen() const { return _helpOpen; }
    QString text() const;
    void setText(const QString& text);
    // Code points of the text as typed.
    int length() const;
    int limit() const { return _standardOn ? kLimitStandard : kLimitCustomOnly; }
    bool over() const { return length() > limit(); }

    QCoro::Task<void> load();
    QCoro::Task<void> retry();
    QCoro::Task<void> save();
    QCoro::Task<void> toggleStandard(bool value);
    void copyToClipboard();
    void toggleHelp();

    // Widgets tests reach.
    QPlainTextEdit* editor() const { return _editor; }
    QPushButton* saveButton() const { return _saveButton; }
    QLabel* counter() const { return _counter; }
    QLabel* overNotice() const { return _overNotice; }

private:
    void rebuild();
    void snack(const QString& key);

    QString _roomCode;
    bool _asSheet;
    QString _outcome;
    bool _loading = true;
    bool _loadFailed = false;
    bool _saving = false;
    bool _helpOpen = false;
    bool _standardOn = true;
    bool _shareWithTeachers = false;

    QStackedLayout* _pages = nullptr;
    QWidget* _loadingPage = nullptr;
    QWidget* _failedPage = nullptr;
    QWidget* _editorPage = nullptr;
    QToolButton* _helpButton = nullptr;
    QToolButton* _closeButton = nullptr;
    QCheckBox* _standardSwitch = nullptr;
    QLabel* _standardDesc = nullptr;
    QPlainTextEdit* _editor = nullptr;
    QLabel* _counter = nullptr;
    QLabel* _overNotice = nullptr;
    QWidget* _helpBox = nullptr;
    QWidget* _actionsReady = nullptr;
    QWidget* _actionsFailed = nullptr;
    QPushButton* _cancelButton = nullptr;
    QPushButton* _saveButton = nullptr;
    QLabel* _savingMark = nullptr;
    std::shared_ptr<lib_korv_ui::DialogHandle> _snack;
};
