#include "views/mobile_main/launch/qaiv_service_check.h"

#include <QCheckBox>
#include <QDate>
#include <QDesktopServices>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSysInfo>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "common/debug_log.h"
#include "common/lib_korv_data_web.h"
#include "lib_data/http_helpers/http_helper.h"
#include "lib_data/localization/korv_localization.h"
#include "library_statusManager/korv_device_provider.h"
#include "library_statusManager/korv_group_provider.h"
#include "library_statusManager/korv_interface_provider.h"
#include "library_widgets/foundation/korv_theme.h"
#include "library_widgets/kit_pictures/korv_cached_picture.h"
#include "models/group_main.h"
#include "models/json_read.h"
#include "platform/async.h"
#include "platform/preference_store.h"

namespace jr = korv::json;
using korv::Json;

namespace qaiv_service {

std::function<void(QWidget* page)> pushPage;
std::function<void(const QUrl& url)> openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };

}  // namespace qaiv_service

namespace service_check_detail {

const QString kLast = QStringLiteral("qaiv_service_noti_last");
const QString kRead = QStringLiteral("qaiv_service_noti_read");
const QString kNoMoreShow = QStringLiteral("qaiv_service_noti_nomoreshow");

// The notice on screen; a further check shows nothing while it stands.
QPointer<QWidget>& shown() {
    static QPointer<QWidget> notice;
    return notice;
}

QString label(const char* key) { return korv_localization::getLocalizedLabel(QString::fromLatin1(key)); }

korv::PreferenceStore* prefs() { return KORV_INTERFACE_PROVIDER::instance().preferenceStore(); }

QString prefKey(const QString& name, const QString& a, const QString& b) {
    return name + QLatin1Char('_') + a + QLatin1Char('_') + b;
}

bool flagOf(const QString& key) {
    auto* p = prefs();
    return p && p->getBool(key).value_or(false);
}

void removeKeysStartingWith(const QString& prefix) {
    auto* p = prefs();
    if (!p) return;
    for (const QString& key : p->keys()) {
        if (key.startsWith(prefix)) p->remove(key);
    }
}

// Today's local date, read at each check: a window left open past midnight
// starts the new day's notices afresh.
QString todayCode() { return QDate::currentDate().toString(QStringLiteral("yyyyMMdd")); }

const Json* noticeOf(const ServiceStatusAnswer& answer) {
    if (!answer.data || !answer.data->is_object()) return nullptr;
    const Json* n = jr::member(*answer.data, "data");
    return n && n->is_object() ? n : nullptr;
}

// A popup is a window-modal dialog that only its own close button (when the
// notice allows one) can close; a click outside or Escape does nothing.
class NoticeDialog : public QDialog {
public:
    NoticeDialog(QWidget* parent, bool enableExit) : QDialog(parent), _enableExit(enableExit) {}

protected:
    void reject() override {
        if (_enableExit) QDialog::reject();
    }

private:
    bool _enableExit;
};

void show(QWidget* context, const Json& body, bool enableExit) {
    auto* notice = new UnderMaintenance(body, enableExit);
    if (notice->isPopup()) {
        auto* dialog = new NoticeDialog(context ? context->window() : nullptr, enableExit);
        dialog->setObjectName(QStringLiteral("UnderMaintenanceDialog"));
        dialog->setWindowModality(Qt::WindowModal);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        auto* layout = new QVBoxLayout(dialog);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(notice);
        QObject::connect(notice, &UnderMaintenance::closeRequested, dialog, &QDialog::reject);
        shown() = dialog;
        dialog->open();
        return;
    }
    QObject::connect(notice, &UnderMaintenance::closeRequested, notice, &QWidget::close);
    notice->setAttribute(Qt::WA_DeleteOnClose);
    shown() = notice;
    if (qaiv_service::pushPage) {
        qaiv_service::pushPage(notice);
    } else {
        notice->resize(420, 640);
        notice->show();
    }
}

void handleNewVersion(QWidget* context, const Json& notice, const Json& body) {
    const Json* platform = jr::member(notice, "platform");
    if (!platform || !platform->is_array()) throw std::runtime_error("new version notice without platform list");
    bool ours = false;
    for (const Json& p : *platform) ours = ours || (p.is_string() && QString::fromStdString(p.get<std::string>()) ==
                                                                       qaiv_service::platformName());
    if (!ours) return;
    const Json* exit = jr::member(notice, "enable_exit");
    const Json* showType = jr::member(notice, "showtype");
    const Json* code = jr::member(notice, "code");
    const Json* build = jr::member(notice, "buildnember");
    if (!exit || !exit->is_boolean() || !showType || !showType->is_string() || !code || !code->is_string() ||
        !build || !(build->is_number() || build->is_string())) {
        throw std::runtime_error("new version notice without enable_exit, showtype, code or buildnember");
    }
    const QString type = QString::fromStdString(showType->get<std::string>());
    const QString codeText = QString::fromStdString(code->get<std::string>());
    const QString key = todayCode() + QLatin1Char(':') + codeText;
    if (auto* p = prefs(); p && p->getString(prefKey(kLast, QString(), QString())).value_or(QString()) != key) {
        p->setString(prefKey(kLast, QString(), QString()), key);
        removeKeysStartingWith(kRead);
    }
    qint64 noticeBuild = 0;
    if (build->is_number_integer()) noticeBuild = build->get<qint64>();
    else if (build->is_string()) noticeBuild = QString::fromStdString(build->get<std::string>()).toLongLong();
    const bool due = KORV_DEVICE_PROVIDER::instance().buildNumber < noticeBuild;
    const bool read = flagOf(prefKey(kRead, type, key));
    const bool noMore = flagOf(prefKey(kNoMoreShow, type, codeText));
    if (!due || read || noMore) return;
    if (type == QLatin1String("POPUP")) {
        if (auto* p = prefs()) p->setBool(prefKey(kRead, type, key), true);
        show(context, body, exit->get<bool>());
    } else if (type == QLatin1String("FULL_SCREEN")) {
        show(context, body, exit->get<bool>());
    }
}

}  // namespace service_check_detail


QString qaiv_service::platformName() {
    const QString kernel = QSysInfo::kernelType();
    if (kernel == QLatin1String("winnt")) return QStringLiteral("WINDOWS");
    if (kernel == QLatin1String("darwin")) return QStringLiteral("MACOS");
    return kernel.toUpper();
}

QWidget* qaiv_service::shownNotice() { return service_check_detail::shown().data(); }

bool qaiv_service::openNoticeLink(const QString& address) {
    // A scheme the server wrote must be http or https; only an address
    // without one is completed (as a web address).
    static const QRegularExpression scheme(QStringLiteral("^\\s*([A-Za-z][A-Za-z0-9+.-]*):"));
    const auto given = scheme.match(address);
    const auto isWeb = [](const QString& s) {
        return s.compare(QLatin1String("http"), Qt::CaseInsensitive) == 0 ||
               s.compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    };
    const QUrl url(given.hasMatch() ? address.trimmed() : lib_korv_data_web::formatURL(address));
    if ((given.hasMatch() && !isWeb(given.captured(1))) || !url.isValid() || !isWeb(url.scheme()) ||
        url.host().isEmpty()) {
        qaivDebugPrint(QStringLiteral("[SERVICE_CHECK] 링크 거부(http/https 아님): ") +
                       (given.hasMatch() ? given.captured(1) : url.scheme()));
        return false;
    }
    if (openUrl) openUrl(url);
    return true;
}

void qaiv_service::handleAnswer(QWidget* context, const ServiceStatusAnswer& answer) {
    if (service_check_detail::shown()) {
        qaivDebugPrint(QStringLiteral("[SERVICE_CHECK] 공지 표시 중 — 새 공지 생략"));
        return;
    }
    try {
        const Json* notice = service_check_detail::noticeOf(answer);
        switch (answer.state) {
            case QaivServiceStatus::running: qaivDebugPrint(QStringLiteral("QaivServiceStatus.running")); return;
            case QaivServiceStatus::maintenance: {
                qaivDebugPrint(QStringLiteral("QaivServiceStatus.maintenance"));
                const QString type = notice ? jr::stringMember(*notice, "showtype") : QString();
                if (!notice || type.isEmpty()) {
                    qaivDebugPrint(QStringLiteral(
                        "QaivServiceStatus.maintenance — payload 없음(오프라인/형식 불일치), 표시 생략"));
                    return;
                }
                if (type == QLatin1String("POPUP") || type == QLatin1String("FULL_SCREEN")) {
                    service_check_detail::show(context, *answer.data, false);
                }
                return;
            }
            case QaivServiceStatus::newversion:
                if (notice) service_check_detail::handleNewVersion(context, *notice, *answer.data);
                return;
            default: return;
        }
    } catch (const std::exception& e) {
        qaivDebugPrint(QStringLiteral("[SERVICE_CHECK] 응답 처리 실패: ") + QString::fromUtf8(e.what()));
    }
}

void qaivServiceCheck(QWidget* context) {
    QPointer<QWidget> guard(context);
    korv::runDetached(
        [](QPointer<QWidget> where) -> QCoro::Task<void> {
            const ServiceStatusAnswer answer = co_await HttpHelper::create()->checkServer();
            if (!where) co_return;
            qaiv_service::handleAnswer(where, answer);
        }(guard),
        "qaivServiceCheck");
}

// ---------------------------------------------------------------- notice

namespace service_check_detail {

QString textOr(const Json& n, const char* key, const QString& fallback) {
    const Json* v = jr::member(n, key);
    return jr::isNone(v) ? fallback : jr::textForm(*v);
}

// The app's default school picture, painted.
class NoticePicture : public QWidget {
public:
    NoticePicture(KorvCachedPicture* picture, QWidget* parent) : QWidget(parent), _picture(picture) {
        setFixedHeight(160);
        if (_picture) connect(_picture, &KorvCachedPicture::changed, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(16, 0, -16, 0);
        QPainterPath clip;
        clip.addRoundedRect(r, 12, 12);
        p.setClipPath(clip);
        if (_picture && _picture->state() == KorvCachedPicture::State::ready) {
            paintCoverImage(p, r, _picture->image());
        } else if (_picture && _picture->state() == KorvCachedPicture::State::loading) {
            p.fillRect(r, QColor(0xEE, 0xEE, 0xEE));
        } else {
            paintDefaultGroupPicture(p, r);
        }
    }

private:
    KorvCachedPicture* _picture;
};

}  // namespace service_check_detail

UnderMaintenance::UnderMaintenance(const Json& body, bool enableExit, QWidget* parent)
    : QWidget(parent), _enableExit(enableExit) {
    setObjectName(QStringLiteral("UnderMaintenance"));
    const Json* given = body.is_object() ? jr::member(body, "data") : nullptr;
    const Json n = given && given->is_object() ? *given : Json::object();
    _code = service_check_detail::textOr(n, "code", QStringLiteral("undefined"));
    _showType = service_check_detail::textOr(n, "showtype", QStringLiteral("undefined"));
    _popup = _showType == QLatin1String("POPUP");
    _title = service_check_detail::textOr(n, "title", QString());
    _description = service_check_detail::textOr(n, "description", service_check_detail::label("under_maintenance_message"));
    _image = service_check_detail::textOr(n, "image", QString());
    _information = service_check_detail::textOr(n, "information", service_check_detail::label("maint_default_schedule"));
    if (const Json* overrides = jr::member(n, "override_informations"); overrides && overrides->is_object()) {
        const std::string mine = KORV_INTERFACE_PROVIDER::instance().loginUserInfo().groupCode.toStdString();
        const Json* own = jr::member(*overrides, mine);
        if (own && own->is_object()) {
            if (const Json* note = jr::member(*own, "notice"); !jr::isNone(note)) _information = jr::textForm(*note);
        } else {
            QStringList collected;
            QStringList groups;
            for (const auto& g : KORV_GROUP_PROVIDER::instance().userGroups()) {
                if (g) groups << g->groupCode;
            }
            for (auto it = overrides->begin(); it != overrides->end(); ++it) {
                if (!groups.contains(QString::fromStdString(it.key())) || !it.value().is_object()) continue;
                if (const Json* note = jr::member(it.value(), "notice"); !jr::isNone(note)) collected << jr::textForm(*note);
            }
            if (!collected.isEmpty()) _information = collected.join(QLatin1Char('\n'));
        }
    }
    for (const char* key : {"link1", "link2", "link3"}) {
        const Json* link = jr::member(n, key);
        if (link && link->is_object() && !link->empty()) _links << *link;
    }

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    if (!_popup && _enableExit) {
        auto* bar = new QHBoxLayout();
        auto* close = new QToolButton(this);
        close->setObjectName(QStringLiteral("noticePageClose"));
        close->setText(QStringLiteral("✕"));
        close->setAccessibleName(service_check_detail::label("close"));
        connect(close, &QToolButton::clicked, this, &UnderMaintenance::closeRequested);
        bar->addWidget(close);
        bar->addStretch(1);
        outer->addLayout(bar);
    }
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(content());
    outer->addWidget(scroll);
}

QWidget* UnderMaintenance::content() {
    using lib_korv_ui::korvFont;
    auto* holder = new QWidget();
    auto* margin = new QVBoxLayout(holder);
    margin->setContentsMargins(16, 16, 16, 16);
    auto* card = new QFrame(holder);
    card->setObjectName(QStringLiteral("noticeCard"));
    card->setStyleSheet(QStringLiteral("#noticeCard{background:white;border:1px solid #E0E0E0;border-radius:16px;}"
                                       "#noticeCard QLabel{color:#1F2A44;}"));
    margin->addWidget(card);
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(0, 12, 0, 12);
    col->setSpacing(8);
    if (_popup && _enableExit) {
        auto* close = new QToolButton(card);
        close->setObjectName(QStringLiteral("noticePopupClose"));
        close->setText(QStringLiteral("✕"));
        close->setAccessibleName(service_check_detail::label("close"));
        connect(close, &QToolButton::clicked, this, &UnderMaintenance::closeRequested);
        col->addWidget(close, 0, Qt::AlignRight);
    }
    auto* title = new QLabel(_title, card);
    title->setObjectName(QStringLiteral("noticeTitle"));
    title->setFont(korvFont(20, QFont::Black));
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    col->addWidget(title);
    auto* copy = new QLabel(service_check_detail::label("korv_copy"), card);
    copy->setFont(korvFont(16));
    copy->setAlignment(Qt::AlignCenter);
    copy->setWordWrap(true);
    col->addWidget(copy);
    if (_image != QLatin1String("none")) {
        if (!_image.isEmpty()) {
            _picture = new KorvCachedPicture(this);
            _picture->setUrl(_image, 512);
        }
        auto* picture = new service_check_detail::NoticePicture(_picture, card);
        picture->setObjectName(QStringLiteral("noticePicture"));
        col->addWidget(picture);
    }
    for (const QString& text : {_description, _information}) {
        auto* l = new QLabel(text, card);
        l->setFont(korvFont(14));
        l->setWordWrap(true);
        l->setFixedWidth(256);
        l->setAlignment(Qt::AlignCenter);
        col->addWidget(l, 0, Qt::AlignHCenter);
        col->addSpacing(8);
    }
    for (const Json& link : std::as_const(_links)) {
        auto* b = new QPushButton(getLinkKey(link), card);
        b->setObjectName(QStringLiteral("noticeLink"));
        b->setFlat(true);
        b->setCursor(Qt::PointingHandCursor);
        b->setFont(korvFont(16));
        b->setStyleSheet(QStringLiteral("color:#1A73E8;border:none;"));
        const QString address = getLinkValue(link);
        connect(b, &QPushButton::clicked, this, [address] { qaiv_service::openNoticeLink(address); });
        col->addWidget(b, 0, Qt::AlignHCenter);
    }
    if (_popup) {
        auto* box = new QCheckBox(service_check_detail::label("do_not_open_again"), card);
        box->setObjectName(QStringLiteral("noticeDoNotOpenAgain"));
        connect(box, &QCheckBox::toggled, this, [this](bool on) { setDoNotOpenAgain(on); });
        col->addWidget(box, 0, Qt::AlignHCenter);
    }
    return holder;
}

void UnderMaintenance::setDoNotOpenAgain(bool on) {
    // At most one notice is remembered as not to be opened again.
    service_check_detail::removeKeysStartingWith(service_check_detail::kNoMoreShow);
    _doNotOpenAgain = on;
    if (auto* p = service_check_detail::prefs()) p->setBool(service_check_detail::prefKey(service_check_detail::kNoMoreShow, _showType, _code), on);
}

QString UnderMaintenance::getLinkKey(const Json& link) {
    if (!link.is_object() || link.empty()) return QString();
    return QString::fromStdString(link.begin().key());
}

QString UnderMaintenance::getLinkValue(const Json& link) {
    if (!link.is_object() || link.empty()) return QString();
    return jr::textForm(link.begin().value());
}
