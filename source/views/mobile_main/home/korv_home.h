#pragma once
// The home of a signed-in user: the group list, created once. After its
// first frame it becomes the app-wide dialog context and refreshes the
// unread badge.
#include <QWidget>

class KorvGroupListView;

class Korv_Home : public QWidget {
    Q_OBJECT
public:
    explicit Korv_Home(QWidget* parent = nullptr);
    KorvGroupListView* groupList() const { return _groupList; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    KorvGroupListView* _groupList;
    bool _started = false;
};

// The home's state lives in the widget; the name stays for the callers that use it.
using Korv_HomeState = Korv_Home;
