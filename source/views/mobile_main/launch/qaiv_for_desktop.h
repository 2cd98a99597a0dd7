#pragma once
// The desktop launch screen: the first screen of every run and where a forced
// sign-in leads back to. After its first frame it brings the stored session
// back (the cold start) and announces the launch to the server, which opens
// the real-time link. It shows nothing under the launch overlay while the
// cold start runs, then the signed-in home (the group list) or, when nobody
// is signed in, the welcome screen.
#include <QWidget>

#include "common/korv_json_fwd.h"

class QStackedLayout;
class Korv_Home;
class WelcomeUserScreen;
class StorageUpgradeOverlay;

class QaivForDesktop : public QWidget {
    Q_OBJECT
public:
    explicit QaivForDesktop(QWidget* parent = nullptr);

    // The presence signal that announces an entry (the launch, a sign-in)
    // from the group list, as the signed-in user; the launch adds the device id.
    static korv::Json entrySignal(const QString& description, bool withDeviceId);

    enum class Content { none, home, welcome };
    Content content() const;
    // The signed-in home, made the first time it is to be shown; null before.
    Korv_Home* home() const { return _home; }

Q_SIGNALS:
    // The launch sequence has ended (successfully or not).
    void launchFinished(bool ok);
    // After a failed launch and its alert: the welcome screen is to become
    // the only route.
    void welcomeRequested();
    // The welcome screen's "login" button.
    void loginRequested();
    // The signed-in home was made (once); its pages are wired by the caller.
    void homeCreated(Korv_Home* home);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void chooseContent();

    bool _launchStarted = false;
    QStackedLayout* _content = nullptr;
    QWidget* _empty = nullptr;
    Korv_Home* _home = nullptr;
    WelcomeUserScreen* _welcome = nullptr;
    StorageUpgradeOverlay* _overlay = nullptr;
};
