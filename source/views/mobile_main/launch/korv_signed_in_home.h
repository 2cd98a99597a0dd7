#pragma once
// The home of a signed-in user until the group list exists: the app's name
// and who is signed in. Shown by the launch screen for a restored session and
// made the only route after a sign-in; like the group list it stands for, it
// starts the service check once it is shown.
#include <QWidget>

class QLabel;

class KorvSignedInHome : public QWidget {
    Q_OBJECT
public:
    explicit KorvSignedInHome(QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    QLabel* _user = nullptr;
    bool _checked = false;
};
