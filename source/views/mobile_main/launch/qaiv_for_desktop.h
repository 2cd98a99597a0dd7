#pragma once
// The desktop launch screen: the first screen of every run and where a forced
// sign-in leads back to. After its first frame it brings the stored session
// back (the cold start) and announces the launch to the server, which opens
// the real-time link.
#include <QWidget>

class QaivForDesktop : public QWidget {
    Q_OBJECT
public:
    explicit QaivForDesktop(QWidget* parent = nullptr);

Q_SIGNALS:
    // The launch sequence has ended (successfully or not).
    void launchFinished(bool ok);

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool _launchStarted = false;
};
