// Link previews: the link-preview map and the scrape that fills it.
#include "common/lib_korv_data_web.h"

#include <QMimeDatabase>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>

#include "common/await_within.h"
#include "common/debug_log.h"
#include "common/well_known_link_handlers.h"
#include "lib_data/http_helpers/http_helper.h"
#include "lib_data/localization/korv_localization.h"
#include "lib_data/network_budget/network_budget.h"
#include "lib_data/sync/link_url_detector.h"
#include "lib_data/transfer_helper.h"
#include "lib_data/transfer_helper_image_measure.h"
#include "library_statusManager/korv_interface_provider.h"

namespace lib_korv_data_web {

namespace {

std::string utf8(const QString& s) {
    return s.toStdString();
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Percent-decoding that fails, like a URI decoder, on a stray "%" or on bytes
// that are not UTF-8.
std::optional<QString> strictPercentDecode(const QString& text) {
    const QByteArray in = text.toUtf8();
    QByteArray bytes;
    bytes.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] != '%') {
            bytes.append(in[i]);
            continue;
        }
        if (i + 2 >= in.size()) return std::nullopt;
        const int hi = hexValue(in[i + 1]);
        const int lo = hexValue(in[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        bytes.append(static_cast<char>(hi * 16 + lo));
        i += 2;
    }
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString out = decoder(bytes);
    if (decoder.hasError()) return std::nullopt;
    return out;
}

// Removes brackets that some sites leave in image URLs.
QString withoutBrackets(QString url) {
    static const QRegularExpression brackets(QStringLiteral("[(){}\\[\\]<>]"));
    return url.remove(brackets);
}

}  // namespace

// ---- ScrapedData -----------------------------------------------------------

QString ScrapedData::_emptyDescriptionPlaceholder() {
    return korv_localization::getLocalizedLabel(QStringLiteral("link_preview_default_desc"));
}

korv::Json ScrapedData::toJson() const {
    korv::Json mime = korv::Json::array();
    for (const QString& part : mimetype) mime.push_back(utf8(part));
    korv::Json map = korv::Json::object();
    map["title"] = utf8(transfer_helper::normalizeNFD2NFC(title));
    map["description"] = utf8(transfer_helper::normalizeNFD2NFC(
        description.isEmpty() ? _emptyDescriptionPlaceholder() : description));
    map["mimetype"] = std::move(mime);
    map["url"] = utf8(url);
    map["homepage"] = utf8(isValidUrl(homepage) ? homepage : QString());
    map["thumbimage"] = utf8(isValidUrl(thumbimage) ? thumbimage : QString());
    map["image"] = image ? *image : korv::Json(nullptr);
    return map;
}

// ---- MimeTypeHandler -------------------------------------------------------

QStringList MimeTypeHandler::extractMimeType(const HttpResponse& response, const QString& url) {
    QString type = QString::fromLatin1(response.header("content-type"));
    if (type.isEmpty()) {
        // Known file signatures first, then the URL's extension.
        static const QMimeDatabase db;
        const QMimeType byData = db.mimeTypeForData(response.body.left(4096));
        if (!byData.isDefault() && byData.name() != QLatin1String("text/plain") &&
            byData.name() != QLatin1String("application/x-zerosize")) {
            type = byData.name();
        } else {
            const QString fileName = QUrl(url).fileName();
            const QMimeType byName = db.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
            if (!fileName.isEmpty() && !byName.isDefault()) type = byName.name();
        }
    }
    if (type.isEmpty()) return {};
    return type.section(QLatin1Char(';'), 0, 0).trimmed().split(QLatin1Char('/'));
}

QString MimeTypeHandler::extractFilenameHint(const HttpResponse& response, const QString& url) {
    const QString disposition = QString::fromUtf8(response.header("content-disposition"));
    if (!disposition.isEmpty()) {
        static const QRegularExpression extended(
            QStringLiteral("filename\\*\\s*=\\s*[\\w-]+''([^;]+)"),
            QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression plain(QStringLiteral("filename\\s*=\\s*\"?([^\";]+)\"?"),
                                              QRegularExpression::CaseInsensitiveOption);
        if (const auto m = extended.match(disposition); m.hasMatch()) {
            if (auto decoded = strictPercentDecode(m.captured(1).trimmed())) return *decoded;
        }
        if (const auto m = plain.match(disposition); m.hasMatch()) {
            const QString name = m.captured(1).trimmed();
            if (!name.isEmpty()) return name;
        }
    }
    const QUrl parsed(url);
    QString path = parsed.path(QUrl::FullyEncoded);
    if (parsed.isValid() && !path.isEmpty() && path != QLatin1String("/")) {
        const QString last = path.section(QLatin1Char('/'), -1);
        if (!last.isEmpty()) {
            // Decoded by the URI parser, then once more.
            return strictPercentDecode(QUrl::fromPercentEncoding(last.toUtf8()))
                .value_or(QString());
        }
    }
    return QString();
}

void MimeTypeHandler::applyMimeTypeLogic(ScrapedData& data, const QString& filenameHint) {
    if (data.mimetype.isEmpty()) return;
    const QString type = data.mimetype.first().toUpper();
    const QString subtype = data.mimetype.size() >= 2 ? data.mimetype.last().toUpper() : QString();
    if (type == QLatin1String("IMAGE")) {
        data.thumbimage = data.url;
        data.isFileLink = true;
        if (data.title.isEmpty()) data.title = filenameHint;
    } else if (type == QLatin1String("VIDEO") || type == QLatin1String("SOUND") ||
               type == QLatin1String("AUDIO")) {
        data.isFileLink = true;
        if (data.title.isEmpty()) data.title = filenameHint;
    } else if (type == QLatin1String("APPLICATION")) {
        data.isFileLink = true;
        _handleApplicationType(data, subtype, filenameHint);
    }
}

void MimeTypeHandler::_handleApplicationType(ScrapedData& data, const QString& subtype,
                                             const QString& hint) {
    static const QStringList documents{QStringLiteral("PDF"), QStringLiteral("WORD"),
                                       QStringLiteral("DOC")};
    static const QStringList hwp{QStringLiteral("HWP"), QStringLiteral("HWPX"),
                                 QStringLiteral("X-HWP"), QStringLiteral("X-HWPX")};
    const auto orLabel = [&hint](const char* key) {
        return hint.isEmpty() ? korv_localization::getLocalizedLabel(QString::fromLatin1(key))
                              : hint;
    };
    if (documents.contains(subtype)) {
        data.title = orLabel("file_type_document");
        data.thumbimage.clear();
    } else if (hwp.contains(subtype)) {
        data.title = orLabel("file_type_hwp");
        data.thumbimage.clear();
    } else if (subtype == QLatin1String("ZIP") || subtype == QLatin1String("ARJ")) {
        if (data.title.isEmpty()) data.title = hint;
    } else if (subtype == QLatin1String("OCTET-STREAM")) {
        data.title = hint.isEmpty() ? data.url.section(QLatin1Char('.'), -1).trimmed() : hint;
    } else {
        data.thumbimage = data.url;
        if (data.title.isEmpty()) data.title = hint;
    }
}

// ---- Scraping --------------------------------------------------------------

namespace {

QCoro::Task<std::optional<korv::Json>> scrapePage(QString url) {
    const std::optional<HttpResponse> response =
        co_await ParallelHttpFetcher::fetchWithStrategies(url);
    if (!response || response->statusCode != 200) {
        qaivDebugWEB(QStringLiteral("❌ Failed to fetch: ") +
                     (response ? QString::number(response->statusCode) : QStringLiteral("null")));
        co_return std::nullopt;
    }

    const QStringList mime = MimeTypeHandler::extractMimeType(*response, url);
    const QString firstPart = mime.isEmpty() ? QString() : mime.first().toUpper();
    // Images, videos and application files are never parsed as HTML.
    const bool fileAtFirstSight = firstPart == QLatin1String("IMAGE") ||
                                  firstPart == QLatin1String("VIDEO") ||
                                  firstPart == QLatin1String("APPLICATION");
    ScrapedData data;
    data.url = url;
    data.mimetype = mime;
    data.isFileLink = fileAtFirstSight;
    if (!fileAtFirstSight) {
        data = co_await HtmlDataExtractor::extractFromResponse(*response, url);
        data.mimetype = mime;
        data.isFileLink = false;
    }
    MimeTypeHandler::applyMimeTypeLogic(data, MimeTypeHandler::extractFilenameHint(*response, url));
    if (data.homepage.isEmpty()) data.homepage = extractMainHomepage(url);

    if (!data.thumbimage.isEmpty()) {
        try {
            const QString imageUrl = withoutBrackets(data.thumbimage);
            auto measuring =
                korv::awaitWithin(korv::processContext(), transfer_helper::getImageSizeAndEdgeColor(imageUrl),
                                  std::chrono::duration_cast<korv::Micros>(kPreviewImageLimit));
            std::optional<korv::Json> measured = co_await std::move(measuring);
            if (measured) {
                data.image = std::move(*measured);
            } else {
                qaivDebugWEB(QStringLiteral("Image size error: no answer within 3 seconds"));
            }
        } catch (const std::exception& e) {
            qaivDebugWEB(QStringLiteral("Image size error: ") + QString::fromUtf8(e.what()));
        }
    }

    if (data.isFileLink) {
        std::optional<QString> decoded =
            isValidUrl(url) ? strictPercentDecode(url) : std::optional<QString>(QString());
        if (!decoded) {
            qaivDebugWEB(QStringLiteral("File info error: invalid percent-encoding in ") + url);
        } else {
            data.title = decoded->section(QLatin1Char('/'), -1).trimmed();
            const QStringList parts = decoded->split(QLatin1Char('.'));
            if (parts.size() >= 2) {
                korv::Json map = data.toJson();
                map["extension"] = utf8(parts.last().trimmed());
                co_return map;
            }
        }
    }

    korv::Json map = data.toJson();
    qaivDebugWEB(QStringLiteral("✅ Result: title=") + data.title + QStringLiteral(", image=") +
                 (data.thumbimage.isEmpty() ? QStringLiteral("false") : QStringLiteral("true")));
    co_return map;
}

}  // namespace

QCoro::Task<std::optional<korv::Json>> scrapeOGTags(QString input) {
    QString url = formatURL(input);
    qaivDebugWEB(QStringLiteral("🔍 scrapeOGTags: ") + input + QStringLiteral(" -> ") + url);

    if (const auto* handler = well_known_link_handlers::findWellKnownHandler(url)) {
        try {
            const QString normalized = handler->normalize(url);
            if (normalized != url) {
                qaivDebugWEB(QStringLiteral("🔁 정규화: ") + url + QStringLiteral(" → ") +
                             normalized);
                url = normalized;
            }
            if (auto map = co_await handler->scrape(url)) {
                qaivDebugWEB(QStringLiteral("✅ Well-known handler: ") + handler->name());
                co_return map;
            }
            qaivDebugWEB(QStringLiteral("ℹ️ ") + handler->name() +
                         QStringLiteral(" scrape null → 일반 폴백 (정규화 URL 사용)"));
        } catch (const std::exception& e) {
            qaivDebugWEB(QStringLiteral("⚠️ Well-known handler 에러: ") +
                         QString::fromUtf8(e.what()) + QStringLiteral(" → 일반 폴백"));
        }
    }

    try {
        co_return co_await scrapePage(url);
    } catch (const std::exception& e) {
        qaivDebugWEB(QStringLiteral("❌ Scrape error: ") + QString::fromUtf8(e.what()));
        co_return std::nullopt;
    }
}

QCoro::Task<QList<korv::Json>> setlinkData(QStringList urls) {
    if (urls.isEmpty()) co_return QList<korv::Json>{};
    qaivDebugWEB(QStringLiteral("🚀 Batch: %1 URLs").arg(urls.size()));
    // Every scrape starts at once; they are collected in input order.
    std::vector<QCoro::Task<std::optional<korv::Json>>> running;
    running.reserve(static_cast<size_t>(urls.size()));
    for (const QString& url : urls) running.push_back(scrapeOGTags(formatURL(url)));
    QList<korv::Json> kept;
    for (auto& task : running) {
        if (auto map = co_await std::move(task)) kept.append(std::move(*map));
    }
    qaivDebugWEB(QStringLiteral("✅ %1/%2 succeeded").arg(kept.size()).arg(urls.size()));
    co_return kept;
}

QStringList extractPreviewURLs(const QString& text) {
    const bool low = NetworkBudget::instance().isLow();
    const LinkPreviewSelection selection = link_url_detector::selectLinkPreviewTargets(text, low);
    if (selection.tooLong) {
        qaivDebugWEB(QStringLiteral("링크 미리보기 생략 — 본문 %1자 (상한 %2자)")
                         .arg(text.size())
                         .arg(link_url_detector::kLinkPreviewTextLimit));
    } else if (selection.lowLine) {
        qaivDebugWEB(QStringLiteral("링크 미리보기 생략 — 좁은 회선"));
    } else if (selection.capped()) {
        qaivDebugWEB(QStringLiteral("링크 미리보기 %1건 중 %2건만 조회(상한 %3)")
                         .arg(selection.totalCount)
                         .arg(selection.urls.size())
                         .arg(link_url_detector::kLinkPreviewCap));
    }
    return selection.urls;
}

QCoro::Task<std::optional<QString>> extractReadableSummary(QString url) {
    std::unique_ptr<HttpHelper> helper = HttpHelper::create();
    const QString usercode = KORV_INTERFACE_PROVIDER::instance().loginUserInfo().userCode;
    co_return co_await helper->webPageExtract(url, usercode);
}

}  // namespace lib_korv_data_web
