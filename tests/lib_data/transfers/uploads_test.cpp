// Uploads checked on the server side: the multipart fields in order, the file
// parts' names and media types, the bearer token; hashing failures; images
// re-encoded before upload; box attachments and the box canvas files.
#include "transfer_fixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>

#include "lib_data/localization/korv_localization.h"
#include "lib_data/progress_notifier.h"
#include "lib_data/transfer_fetch.h"
#include "lib_data/transfer_helper_box.h"
#include "lib_data/transfer_helper_uploads.h"
#include "platform/net_errors.h"
#include "platform/secret_store.h"
#include "services/auth_service/token_store.h"
#include "support/temp_dir.h"
#include "support/test_clock.h"

using namespace korv;
using namespace std::chrono_literals;

class UploadTest : public TransferTest {
protected:
    void SetUp() override {
        TransferTest::SetUp();
        auto storage = std::make_shared<MemorySecretStore>();
        storage->put(TokenStore::kAccessKey, QStringLiteral("acc-up"));
        storage->put(TokenStore::kRefreshKey, QStringLiteral("ref"));
        const auto at = nowMicros() + std::chrono::hours(1);
        storage->put(TokenStore::kExpiresKey,
                     QString::number(std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count()));
        TokenStore::resetForTesting(storage);
    }
    QString write(const QString& name, const QByteArray& bytes) {
        const QString path = dir.file(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }
    QString writeImage(const QString& name, QSize size, const char* format, bool transparent = false) {
        QImage image(size, transparent ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        image.fill(transparent ? QColor(0, 0, 255, 0) : QColor(200, 30, 30));
        const QString path = dir.file(name);
        image.save(path, format);
        return path;
    }
    static QString sha(const QByteArray& bytes) {
        return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    }
    void answer(const QString& route, const Json& body) {
        server.route("POST", route, [body](const korvtest::RecordedRequest&) { return korvtest::Response::json(body); });
    }

    korvtest::TempDir dir;
};

TEST_F(UploadTest, MultipleFilesTravelUnderTheirHashesWithTheFormFieldsInOrder) {
    answer("/upload_multiple_content", Json::array({{{"filename", "c1"}}, {{"filename", "c2"}}}));
    const QString photo = write("photo.JPG", "jpeg bytes");
    const QString bare = write("README", "text");
    transfer_helper::UploadOptions options;
    options.ovrridefileHashList = QStringList{"given-hash"};  // shorter than the list: the rest is hashed
    const auto result = korvtest::runTask(transfer_helper::uploadFiles(
        &window, {photo, bare}, "chat", {Json{{"filename", "photo.JPG"}}, Json{{"filename", "README"}}}, "IMAGE", options));
    ASSERT_EQ(result.size(), 2);
    EXPECT_EQ(result[1]["filename"], "c2");

    const auto sent = server.requestsTo("/upload_multiple_content").first();
    EXPECT_EQ(sent.header("authorization"), QByteArray("Bearer acc-up"));
    const auto fields = sent.multipartFields();
    QList<QByteArray> names;
    for (const auto& f : fields) names.append(f.name);
    EXPECT_EQ(names, (QList<QByteArray>{"file", "file", "type", "content_type", "content_data", "hashs"}));
    EXPECT_EQ(fields[0].filename, QByteArray("given-hash.JPG"));
    EXPECT_EQ(fields[0].contentType, QByteArray("image/jpg"));
    EXPECT_EQ(fields[0].data, QByteArray("jpeg bytes"));
    EXPECT_EQ(fields[1].filename, sha("text").toUtf8());
    EXPECT_EQ(fields[1].contentType, QByteArray("application/octet-stream"));
    EXPECT_EQ(fields[2].data, QByteArray("chat"));
    EXPECT_EQ(fields[3].data, QByteArray("IMAGE"));
    EXPECT_EQ(Json::parse(fields[4].data.toStdString()), Json::array({{{"filename", "photo.JPG"}}, {{"filename", "README"}}}));
    EXPECT_EQ(fields[5].data, "given-hash," + sha("text").toUtf8());
    // The overlay came and went.
    EXPECT_EQ(lib_korv_ui::KorvProgress::entryCount(), 1);
    ASSERT_TRUE(korvtest::waitUntil([] {
        const auto card = lib_korv_ui::currentHudCardView();
        return card && card->state == lib_korv_ui::KorvHudState::done;
    }));
}

TEST_F(UploadTest, TheCallersProgressFollowsTheBodyAsItIsSent) {
    answer("/upload_multiple_content", Json::array({{{"filename", "big"}}}));
    ProgressNotifier progress;
    QList<double> seen;
    QObject::connect(&progress, &ProgressNotifier::changed, [&](double v) { seen.append(v); });
    transfer_helper::UploadOptions options;
    options.externalProgressNotifier = &progress;
    const auto result = korvtest::runTask(transfer_helper::uploadFiles(
        &window, {write("big.bin", QByteArray(4 * 1024 * 1024, 'u'))}, "chat", {}, "DOCUMENT", options));
    ASSERT_EQ(result.size(), 1);
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](double v) { return v > 0.0 && v < 1.0; }));
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_DOUBLE_EQ(seen.last(), 1.0);
    // The caller shows the progress: no overlay of our own.
    EXPECT_EQ(lib_korv_ui::KorvProgress::entryCount(), 0);
}

TEST_F(UploadTest, FailuresAnswerTheNeutralValue) {
    server.route("POST", "/upload_multiple_content", [](const korvtest::RecordedRequest&) {
        return korvtest::Response::json(Json{{"error", "full"}}, 500);
    });
    EXPECT_TRUE(korvtest::runTask(transfer_helper::uploadFiles(&window, {write("a.txt", "a")}, "chat", {}, "DOCUMENT")).isEmpty());
    server.route("POST", "/upload_content", [](const korvtest::RecordedRequest&) { return korvtest::Response::text("not json"); });
    EXPECT_EQ(korvtest::runTask(transfer_helper::uploadFile(&window, write("b.txt", "b"), "profile")), QString());
}

TEST_F(UploadTest, OneFileForAContentCode) {
    answer("/upload_content", Json{{"filename", "code-7"}});
    const QString path = write("avatar.png", "png bytes");
    EXPECT_EQ(korvtest::runTask(transfer_helper::uploadFile(&window, path, "profile")), QStringLiteral("code-7"));
    const auto fields = server.requestsTo("/upload_content").first().multipartFields();
    ASSERT_EQ(fields.size(), 5);
    EXPECT_EQ(fields[0].filename, (sha("png bytes") + ".png").toUtf8());
    EXPECT_EQ(fields[1].data, QByteArray("profile"));
    EXPECT_TRUE(fields[2].data.isEmpty());
    EXPECT_TRUE(fields[3].data.isEmpty());
    EXPECT_EQ(fields[4].name, QByteArray("hash"));
    EXPECT_EQ(fields[4].data, sha("png bytes").toUtf8());
}

TEST_F(UploadTest, AFileThatCannotBeReadIsReportedToTheUser) {
    auto pending = startDetached(transfer_helper::uploadFile(&window, dir.file("missing.pdf"), "profile"));
    ASSERT_TRUE(korvtest::waitUntil([&] { return !dialogs->open(lib_korv_ui::DialogKind::alert).empty(); }));
    const auto alert = dialogs->open(lib_korv_ui::DialogKind::alert).front();
    EXPECT_TRUE(alert->request.text.endsWith(dir.file("missing.pdf")));
    alert->press(0);
    ASSERT_TRUE(korvtest::waitUntil([&] { return pending->isCompleted(); }));
    ASSERT_TRUE(pending->hasError());
    EXPECT_EQ(errorText(std::get<2>(pending->result())),
              korv_localization::getLocalizedLabel(QStringLiteral("file_hash_failed")));
    EXPECT_EQ(hits("/upload_content"), 0);
}

TEST_F(UploadTest, CompressedImagesKeepTheirKindAndSizeIsCapped) {
    answer("/upload_content", Json{{"filename", "room-img"}});
    const QString png = writeImage("room.png", QSize(3000, 4000), "PNG");
    EXPECT_EQ(korvtest::runTask(transfer_helper::uploadCompressedImage(&window, png)), QStringLiteral("room-img"));
    const auto fields = server.requestsTo("/upload_content").first().multipartFields();
    EXPECT_TRUE(fields[0].filename.endsWith(".png"));
    EXPECT_EQ(fields[0].filename, (sha(fields[0].data) + ".png").toUtf8());
    EXPECT_EQ(QImage::fromData(fields[0].data).size(), QSize(1536, 2048));
    EXPECT_EQ(fields[1].data, QByteArray("room"));

    EXPECT_EQ(korvtest::runTask(transfer_helper::uploadCompressedImage(&window, write("broken.jpg", "no image"))),
              QStringLiteral("압축 실패"));
    EXPECT_EQ(hits("/upload_content"), 1);

    struct Case {
        QSize in, out;
    };
    for (const Case& c : {Case{{4000, 3000}, {2048, 1536}}, Case{{3000, 4000}, {1536, 2048}}, Case{{1000, 1000}, {1000, 1000}}}) {
        EXPECT_EQ(transfer_helper::getImageSizeWithAspectRatio(writeImage("m.jpg", c.in, "JPEG")), c.out);
    }
    // Data that is no image gets the fallback size; a file that cannot be read is an error.
    EXPECT_EQ(transfer_helper::getImageSizeWithAspectRatio(write("x.jpg", "zz")), QSize(2048, 2048));
    EXPECT_THROW(transfer_helper::getImageSizeWithAspectRatio(dir.file("missing.jpg")), std::runtime_error);
}

TEST_F(UploadTest, FilesAreSentFromDiskInPiecesUnchanged) {
    answer("/upload_multiple_content", Json::array({{{"filename", "c1"}}}));
    // Larger than what the client keeps waiting in the socket, so it is read in several pieces.
    QByteArray bytes;
    for (int i = 0; i < 300000; ++i) bytes += QByteArray::number(i, 36);
    const QString path = write("stream.bin", bytes);
    ASSERT_EQ(korvtest::runTask(transfer_helper::uploadFiles(&window, {path}, "chat", {}, "DOCUMENT")).size(), 1);
    const auto fields = server.requestsTo("/upload_multiple_content").first().multipartFields();
    ASSERT_EQ(fields.size(), 5);
    EXPECT_EQ(fields[0].filename, (sha(bytes) + ".bin").toUtf8());
    EXPECT_EQ(fields[0].data, bytes);
}

TEST_F(UploadTest, AnAnswerThatStallsPastTheReceiveLimitFailsTheUpload) {
    korvtest::TestClock clock(nowMicros());
    server.route("POST", "/upload_content", [](const korvtest::RecordedRequest&) {
        auto r = korvtest::Response::json(Json{{"filename", "late"}});
        r.delayBeforeHead = std::chrono::hours(1);
        return r;
    });
    ProgressNotifier progress;
    const QList<http::MultipartPart> parts{{"file", "a.bin", "application/octet-stream", QByteArray(200000, 'a')}};
    auto pending = startDetached(transfer_helper::postUploadForm(transfer_helper::uploadUrl("upload_content"), parts,
                                                                 nullptr, 600s, &progress));
    // Everything was sent: from here on only the answer is awaited.
    ASSERT_TRUE(korvtest::waitUntil([&] { return hits("/upload_content") == 1 && progress.value() == 1.0; }));
    clock.advance(599s);
    EXPECT_FALSE(pending->isCompleted());
    clock.advance(2s);
    ASSERT_TRUE(korvtest::waitUntil([&] { return pending->isCompleted(); }));
    ASSERT_TRUE(pending->hasError());
    const auto* timeout = errorAs<TimeoutException>(std::get<2>(pending->result()));
    ASSERT_NE(timeout, nullptr);
    EXPECT_EQ(timeout->message(), QStringLiteral("Upload receive time-out"));
}

TEST_F(UploadTest, SendingThatStallsPastTheSendLimitFailsTheUpload) {
    // A listening socket nobody accepts from: the kernel takes the connection
    // and some bytes, then sending stalls.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(::listen(fd, 1), 0);
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const QString path = dir.file("huge.bin");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(1LL << 30));
    }
    const QList<http::MultipartPart> parts{{"file", "huge.bin", "application/octet-stream", {}, http::StreamedBody::file(path)}};
    // A short limit stands in for the 600 s.
    auto pending = startDetached(transfer_helper::postUploadForm(
        QUrl(QStringLiteral("http://127.0.0.1:%1/upload").arg(ntohs(address.sin_port))), parts, nullptr, 300ms, nullptr));
    ASSERT_TRUE(korvtest::waitUntil([&] { return pending->isCompleted(); }, 30s));
    ::close(fd);
    ASSERT_TRUE(pending->hasError());
    const auto* timeout = errorAs<TimeoutException>(std::get<2>(pending->result()));
    ASSERT_NE(timeout, nullptr);
    EXPECT_EQ(timeout->message(), QStringLiteral("Upload send time-out"));
}

TEST(TransferMessages, UserMessagesByKindOfFailure) {
    auto text = [](auto e) { return transfer_helper::transferExceptionToUserMessage(std::make_exception_ptr(e)); };
    auto label = [](const char* k) { return korv_localization::getLocalizedLabel(QString::fromLatin1(k)); };
    EXPECT_EQ(text(TimeoutException(QStringLiteral("t"))), label("net_timeout"));
    EXPECT_EQ(text(TlsException(QStringLiteral("cert"))), label("net_cert_error"));
    EXPECT_EQ(text(transfer_helper::TransferStatusException(0, "")),
              korv_localization::getLocalizedLabelWithParams("net_request_failed_code", {{"code", "0"}}));
    EXPECT_EQ(text(transfer_helper::TransferStatusException(503, "")),
              korv_localization::getLocalizedLabelWithParams("net_server_error_code", {{"code", "503"}}));
    EXPECT_EQ(text(transfer_helper::TransferCancelledException(QString())), label("file_upload_canceled"));
    EXPECT_EQ(text(SocketException(QStringLiteral("refused"))), label("check_your_internet_connection"));
    EXPECT_EQ(text(std::runtime_error("x")), label("common_unknown_error_c2"));
}

// ---------------------------------------------------------------------------
// Box attachments

TEST_F(UploadTest, BoxAttachmentsUploadTextAsIsAndImagesReencoded) {
    answer("/api/box-attachment/upload", Json{{"ok", true}, {"filehash", "fh-1"}});
    const QString text = write("sketch.json", "{}");
    EXPECT_EQ(korvtest::runTask(transfer_helper::uploadBoxAttachment(text, "g 1")), QStringLiteral("fh-1"));
    auto fields = server.requestsTo("/api/box-attachment/upload").last().multipartFields();
    ASSERT_EQ(fields.size(), 3);
    EXPECT_EQ(fields[0].filename, (sha("{}") + ".json").toUtf8());
    EXPECT_EQ(fields[1].name, QByteArray("groupcode"));
    EXPECT_EQ(fields[1].data, QByteArray("g 1"));
    EXPECT_EQ(fields[2].data, sha("{}").toUtf8());

    const QString png = writeImage("big.png", QSize(3000, 1000), "PNG");
    const QString sourceHash = sha(fileBytes(png));
    EXPECT_EQ(korvtest::runTask(transfer_helper::uploadBoxAttachment(png, "g1")), QStringLiteral("fh-1"));
    fields = server.requestsTo("/api/box-attachment/upload").last().multipartFields();
    const QSize sent = QImage::fromData(fields[0].data).size();
    EXPECT_EQ(sent.width(), 2048);
    EXPECT_NEAR(sent.height(), 683, 1);
    EXPECT_FALSE(QFileInfo::exists(QDir::temp().filePath(sourceHash + "_conv.png")));  // removed afterwards
    EXPECT_TRUE(QFileInfo::exists(png));                                               // the source stays

    EXPECT_FALSE(korvtest::runTask(transfer_helper::uploadBoxAttachment(dir.file("gone.png"), "g1")));
    answer("/api/box-attachment/upload", Json{{"ok", false}});
    EXPECT_FALSE(korvtest::runTask(transfer_helper::uploadBoxAttachment(text, "g1")));
    EXPECT_EQ(hits("/api/box-attachment/upload"), 3);
}

TEST(BoxUrls, ValuesArePercentEncoded) {
    AppSettings::instance().setValue(AppSettings::kServerHost, QStringLiteral("api.example"));
    AppSettings::instance().setValue(AppSettings::kRestPort, 22319);
    EXPECT_EQ(transfer_helper::boxAttachmentFileUrl("g&1", "h#2"),
              QStringLiteral("https://api.example:22319/api/box-attachment/file?group=g%261&hash=h%232"));
    EXPECT_EQ(transfer_helper::boxCanvasDownloadUrl("c 1"),
              QStringLiteral("https://api.example:22319/getfile?type=attachment&content_type=DOCUMENT&code=c%201"));
    EXPECT_TRUE(transfer_helper::boxAttachmentPublicUrl("a/b.png").endsWith(QStringLiteral("/boximg/a%2Fb.png")));
    AppSettings::instance().reload();

    EXPECT_EQ(transfer_helper::boxCanvasTag(std::nullopt), QStringLiteral("new"));
    EXPECT_EQ(transfer_helper::boxCanvasTag(QString()), QStringLiteral("new"));
    EXPECT_EQ(transfer_helper::boxCanvasTag(QStringLiteral("temporary_boxcode_12345")), QStringLiteral("temporary_boxcode_12345"));
    EXPECT_EQ(transfer_helper::boxCanvasTag(QStringLiteral("a b/c")), QStringLiteral("a_b_c"));
}

TEST(BoxCanvas, ANewCanvasReplacesTheOldOneAndTheSweepKeepsOnlyLiveFiles) {
    transfer_helper::clearLiveBoxCanvasTempsForTesting();
    const QString folder = transfer_helper::boxCanvasTempFolder();
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    auto make = [&](const QString& base) {
        const QString path = folder + QLatin1Char('/') + base + QStringLiteral(".pdf");
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("%PDF");
        return path;
    };
    const QString stray = make(QStringLiteral("canvas_other_1"));
    const QString zero = make(QStringLiteral("canvas_0_1"));
    transfer_helper::registerBoxCanvasTemp(zero, QStringLiteral("0"));
    const QString first = make(QStringLiteral("canvas_temporary_boxcode_9_2"));
    transfer_helper::registerBoxCanvasTemp(first, QStringLiteral("temporary_boxcode_9"));
    EXPECT_FALSE(QFileInfo::exists(zero));  // an unsaved box takes over the "0" canvas
    const QString second = make(QStringLiteral("canvas_temporary_boxcode_9_3"));
    transfer_helper::registerBoxCanvasTemp(second, QStringLiteral("temporary_boxcode_9"));
    EXPECT_FALSE(QFileInfo::exists(first));
    korvtest::runTask(transfer_helper::sweepBoxCanvasTemp());
    EXPECT_FALSE(QFileInfo::exists(stray));
    EXPECT_TRUE(QFileInfo::exists(second));
}

TEST(BoxCanvas, ImagesForPdfPages) {
    korvtest::TempDir dir;
    QImage clear(10, 10, QImage::Format_ARGB32);
    clear.fill(QColor(0, 0, 0, 0));
    clear.save(dir.file("t.png"), "PNG");
    const auto flat = transfer_helper::pdfNormalizeImageSync(Json{{"path", dir.file("t.png").toStdString()}, {"key", "k1"}});
    ASSERT_TRUE(flat.has_value());
    EXPECT_TRUE(flat->endsWith(QStringLiteral("k1_pdf.png")));
    const QImage out(*flat);
    EXPECT_FALSE(out.hasAlphaChannel());
    EXPECT_EQ(out.pixelColor(5, 5), QColor(Qt::white));

    QImage wide(6000, 3000, QImage::Format_RGB32);
    wide.fill(Qt::gray);
    wide.save(dir.file("w.jpg"), "JPEG");
    const auto path = korvtest::runTask(transfer_helper::ensurePdfSafeImagePath(dir.file("w.jpg")));
    ASSERT_TRUE(path.has_value());
    EXPECT_TRUE(path->endsWith(QStringLiteral(".jpg")));
    EXPECT_EQ(QImageReader(*path).size(), QSize(4000, 2000));
    QFile::remove(*flat);
    QFile::remove(*path);
}
