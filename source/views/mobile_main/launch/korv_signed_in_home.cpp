#include "views/mobile_main/launch/korv_signed_in_home.h"

#include <QLabel>
#include <QVBoxLayout>

#include "library_statusManager/korv_interface_provider.h"
#include "library_widgets/foundation/korv_theme.h"
#include "views/mobile_main/launch/qaiv_service_check.h"

KorvSignedInHome::KorvSignedInHome(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("KorvSignedInHome"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, lib_korv_ui::KorvTheme::current().scaffoldBackground);
    setPalette(palette);
    auto* layout = new QVBoxLayout(this);
    layout->addStretch(1);
    auto* title = new QLabel(QStringLiteral("Korvani"), this);
    title->setAlignment(Qt::AlignCenter);
    title->setFont(lib_korv_ui::korvFont(28, QFont::Bold));
    layout->addWidget(title);
    _user = new QLabel(this);
    _user->setObjectName(QStringLiteral("signedInUser"));
    _user->setAlignment(Qt::AlignCenter);
    _user->setFont(lib_korv_ui::korvFont(16));
    layout->addWidget(_user);
    layout->addStretch(1);
    connect(&KORV_INTERFACE_PROVIDER::instance(), &KORV_INTERFACE_PROVIDER::changed, this, [this] { refresh(); });
    refresh();
}

void KorvSignedInHome::refresh() {
    const User& me = KORV_INTERFACE_PROVIDER::instance().loginUserInfo();
    _user->setText(me.userName.isEmpty() ? me.email : me.userName);
}

void KorvSignedInHome::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (_checked) return;
    _checked = true;
    qaivServiceCheck(this);
}
