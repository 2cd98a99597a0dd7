#pragma once
// The service check: asks the server whether the service runs, is under
// maintenance or wants a newer version installed, and shows the notice
// (`UnderMaintenance`) as a modal popup or as a page of its own. One notice
// is shown at a time; a link of a notice opens only when it is an http or
// https address.
#include <functional>

#include <QWidget>

#include "common/korv_json.h"

struct ServiceStatusAnswer;
class QLabel;
class KorvCachedPicture;
class QUrl;

// Starts the check and returns at once; the answer is handled with the
// context (nothing is shown once the context is gone).
void qaivServiceCheck(QWidget* context);

namespace qaiv_service {

// Shows a full-screen notice as a page of its own; installed by the
// composition root. Unset: the page is shown as a window of its own.
extern std::function<void(QWidget* page)> pushPage;
// Opens an address in the system's browser; replaced by tests.
extern std::function<void(const QUrl& url)> openUrl;

// Handles one answer of the server check.
void handleAnswer(QWidget* context, const ServiceStatusAnswer& answer);
// The notice on screen now (popup dialog or page), or null.
QWidget* shownNotice();
// Opens the address (normalised) when it is http or https; false otherwise.
bool openNoticeLink(const QString& address);
// The running system's name as new-version notices list it ("LINUX", "WINDOWS").
QString platformName();

}  // namespace qaiv_service

class UnderMaintenance : public QWidget {
    Q_OBJECT
public:
    // notice: the body whose member "data" holds the notice.
    UnderMaintenance(const korv::Json& notice, bool enableExit, QWidget* parent = nullptr);

    static QString getLinkKey(const korv::Json& link);
    static QString getLinkValue(const korv::Json& link);

    bool isPopup() const { return _popup; }
    QString code() const { return _code; }
    QString information() const { return _information; }
    bool doNotOpenAgain() const { return _doNotOpenAgain; }
    void setDoNotOpenAgain(bool on);

Q_SIGNALS:
    // The close button (only with enableExit).
    void closeRequested();

private:
    QWidget* content();

    bool _enableExit;
    bool _popup = false;
    QString _code, _showType, _title, _description, _image, _information;
    QList<korv::Json> _links;
    bool _doNotOpenAgain = false;
    KorvCachedPicture* _picture = nullptr;
};
