#pragma once
// Identity verification: a button that opens the verification provider's
// page in the system browser and hands back the provider's result map, and
// the certification page of a member whose certification is still owed.
#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <qcoro/qcorotask.h>

#include "common/korv_json.h"
#include "models/user.h"

class QLabel;

// guardian off: identity verification ("pk", "age", "ok"); on: guardian
// verification ("guardian_age", "ok"). While the page is open the button
// reads "cancel" and a press gives the attempt up. A page that fails, is
// turned down or does not answer ends with an alert.
class KycButton : public QPushButton {
    Q_OBJECT
public:
    KycButton(bool guardian, const QString& text, QWidget* parent = nullptr);
    bool isWaiting() const { return _attempt != nullptr; }

Q_SIGNALS:
    void result(const korv::Json& map);

private:
    void start();
    void finish();

    bool _guardian;
    QString _text;
    QPointer<QObject> _attempt;
};

// Closed with accept() and resultMap() set when the verification passed and
// was bound to the member; rejected otherwise.
class KorvIdentityCertification : public QDialog {
    Q_OBJECT
public:
    explicit KorvIdentityCertification(User user, QWidget* parent = nullptr);
    const korv::Json& resultMap() const { return _result; }
    KycButton* button() const { return _button; }

private:
    void onVerified(const korv::Json& map);

    User _user;
    korv::Json _result;
    KycButton* _button = nullptr;
    QLabel* _status = nullptr;
};

// Binds the verification record to the member code (POST "/kyc/setusercode",
// at most 10 s). False without a record, without a code or on any failure.
QCoro::Task<bool> bindVerificationRecord(int recordId, QString userCode);
