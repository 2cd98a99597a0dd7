#pragma once
// The desktop launch screen: where the application starts before a session
// is open, and where a forced sign-in leads back to.
#include <QWidget>

class QaivForDesktop : public QWidget {
    Q_OBJECT
public:
    explicit QaivForDesktop(QWidget* parent = nullptr);
};
