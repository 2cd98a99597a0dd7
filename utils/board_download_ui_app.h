#pragma once
// The board downloads' notices and progress dialog as widgets of the window
// that asked, and the way into the program's text reader.
#include <functional>
#include <memory>

#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QString>

#include "services/board/board_downloads.h"

class QProgressBar;

namespace board_download_ui {

// A coloured notice at the bottom of a window that removes itself.
class BoardNotice : public QLabel {
    Q_OBJECT
public:
    static constexpr int kErrorMs = 3000;
    static constexpr int kSuccessMs = 2000;
    static constexpr const char* kErrorColor = "#D32F2F";
    static constexpr const char* kSuccessColor = "#2E7D32";
    BoardNotice(QWidget* window, const QString& text, bool error);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
};

// Label at font size 16, a bar of the value and the value as a whole percent;
// the user cannot dismiss it.
class BoardProgressWindow : public QDialog {
    Q_OBJECT
public:
    // With onCancel a cancel button (and Escape) calls it.
    BoardProgressWindow(QWidget* parent, const QString& label, std::function<void()> onCancel = {});
    void setValue(double value);
    QString percentText() const;
    double value() const { return _value; }

protected:
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    double _value = 0;
    std::function<void()> _onCancel;
    QProgressBar* _bar = nullptr;
    QLabel* _percent = nullptr;
};

class BoardDownloadUiImpl : public board::BoardDownloadUi {
public:
    void showError(QWidget* context, const QString& text) override;
    void showSuccess(QWidget* context, const QString& text) override;
    std::shared_ptr<board::BoardProgressDialog> showProgress(QWidget* context, const QString& label,
                                                              std::function<void()> onCancel) override;
    QCoro::Task<bool> openInTextReader(QWidget* context, QString fileName, QString path) override;
};

}  // namespace board_download_ui
