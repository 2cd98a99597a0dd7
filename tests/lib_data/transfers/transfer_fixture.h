#pragma once
// Transfers against the loopback server (standing in for the API server and a
// school homepage), with scripted dialogs, a recording file launcher and the
// documents folder inside the test's private home.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QWidget>

#include "common/korv_json.h"
#include "lib_data/file_cache_manager.h"
#include "lib_data/http_helpers/shared_http_transport.h"
#include "lib_data/transfer_helper_downloads.h"
#include "lib_data/transfer_helper_vov.h"
#include "library_statusManager/notifications_provider.h"
#include "library_widgets/text_attachment/text_attachment_viewer.h"
#include "platform/app_settings.h"
#include "platform/file_launcher.h"
#include "lib_data/http_helpers/auth_session_hooks.h"
#include "services/multi_window/attachment_expiry_service.h"
#include "library_widgets/progress/korv_progress_hud.h"
#include "support/gtest_qt.h"
#include "support/loopback_rest.h"
#include "support/loopback_server.h"
#include "support/scripted_dialogs.h"
#include "support/task_runner.h"
#include "support/test_certificates.h"

class RecordingLauncher : public korv::FileLauncher {
public:
    QCoro::Task<void> open(QString path) override {
        opened.append(path);
        co_return;
    }
    QCoro::Task<void> reveal(QString path) override {
        revealed.append(path);
        co_return;
    }
    QCoro::Task<void> share(QString path, QString, QString, QRect) override {
        shared.append(path);
        co_return;
    }
    QStringList opened, revealed, shared;
};

class TransferTest : public ::testing::Test {
protected:
    void SetUp() override {
        korvtest::useLoopbackRest(server);
        dialogs = korvtest::ScriptedDialogs::install();
        korv::FileLauncher::setInstance(&launcher);
        text_attachment_viewer::setOpenerForTesting([this](QWidget*, const QString& name, const QString& path) {
            readerOpened.append(path);
            return true;
        });
        NotificationsProvider::setContext(&window);
        lib_korv_ui::KorvProgress::dismissAll();
        transfer_helper::clearExpiredAttachmentUrlsForTesting();
        transfer_helper::resetVovSessionsForTesting();
        transfer_helper::defaultFileCache().emptyCache();
        AttachmentExpiryService::clearForTesting();
        documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        QDir(documents).removeRecursively();
    }
    void TearDown() override {
        lib_korv_ui::KorvProgress::dismissAll();
        korv::FileLauncher::setInstance(nullptr);
        text_attachment_viewer::setOpenerForTesting(nullptr);
        korvtest::ScriptedDialogs::uninstall();
        korv::SharedHttpTransport::resetForTesting();
        korv::AppSettings::instance().reload();
    }

    // A file route answering the bytes (optionally after a delay).
    void serveFile(const QString& path, const QByteArray& bytes, int status = 200,
                   std::chrono::milliseconds delay = std::chrono::milliseconds(0)) {
        server.route("*", path, [bytes, status, delay](const korvtest::RecordedRequest&) {
            auto r = korvtest::Response::text(bytes, status, "application/octet-stream");
            r.delayBeforeHead = delay;
            return r;
        });
    }
    QString url(const QString& pathAndQuery) const { return server.url(pathAndQuery).toString(); }
    int hits(const QString& path) const { return server.requestsTo(path).size(); }
    QStringList snackTexts() const {
        QStringList out;
        for (const auto& d : dialogs->ofKind(lib_korv_ui::DialogKind::snackBar)) out.append(d->request.text);
        return out;
    }
    static QByteArray fileBytes(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    korvtest::LoopbackServer server;
    std::shared_ptr<korvtest::ScriptedDialogs> dialogs;
    RecordingLauncher launcher;
    QStringList readerOpened;
    QWidget window;
    QString documents;
};
