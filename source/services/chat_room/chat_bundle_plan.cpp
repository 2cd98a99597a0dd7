#include "services/chat_room/chat_bundle_plan.h"

#include <algorithm>
#include <cmath>

#include "common/korv_json.h"
#include "models/chat_message.h"
#include "services/chat_bubble/chat_message_adapter.h"
#include "services/chat_bubble/chat_url_attachment_projection.h"
#include "services/chat_room/image_coalesce_rule.h"

namespace chat_bundle {

namespace plan_detail {

bool valid(const QList<ChatMessagePtr>& list, int i) { return i >= 0 && i < list.size() && list[i]; }

QString jsonText(const korv::Json& map, const char* key) {
    if (!map.is_object()) return QString();
    const auto it = map.find(key);
    return it != map.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

double jsonNumber(const korv::Json& v) { return v.is_number() ? v.get<double>() : 0.0; }

// A run around i by the pair rule: towards newer, then towards older; maxSteps < 0: unbounded.
template <class Same>
std::optional<Run> runAround(const QList<ChatMessagePtr>& list, int i, Same same, int maxSteps) {
    int c = i;
    while (c - 1 >= 0 && valid(list, c - 1) && same(*list[c - 1], *list[c])) {
        if (maxSteps >= 0 && i - (c - 1) > maxSteps) return std::nullopt;
        --c;
    }
    int d = c;
    while (d + 1 < list.size() && valid(list, d + 1) && same(*list[d], *list[d + 1])) {
        if (maxSteps >= 0 && (d + 1) - c > maxSteps) return std::nullopt;
        ++d;
    }
    if (c == d) return std::nullopt;
    return Run{c, d};
}

}  // namespace plan_detail

BundlePlanner::BundlePlanner(QString myCode) : _myCode(std::move(myCode)) {}

bool BundlePlanner::featureOn() { return ImageCoalesceRule::featureOn(); }

QString BundlePlanner::keyOf(const QList<ChatMessagePtr>& list, const Run& run) {
    return plan_detail::valid(list, run.end) ? list[run.end]->msgcode : QString();
}

bool BundlePlanner::sameBundle(const ChatMessage& a, const ChatMessage& b) const {
    if (a.usercode != b.usercode) return false;
    if (_myRecentNoBundle.contains(a.msgcode) || _myRecentNoBundle.contains(b.msgcode)) return false;
    if (!ChatMessageAdapter::isBundleableText(a) || !ChatMessageAdapter::isBundleableText(b)) return false;
    if (!ImageCoalesceRule::isPure(a) || !ImageCoalesceRule::isPure(b)) return false;
    // Below 61 whole seconds, as the image rule's "at most 60".
    return ImageCoalesceRule::sameLocalDay(a, b) && ImageCoalesceRule::gapSeconds(a, b) <= kMaxTextGapSeconds;
}

std::optional<Run> BundlePlanner::bundleRunOf(const QList<ChatMessagePtr>& list, int i) const {
    if (!plan_detail::valid(list, i)) return std::nullopt;
    return plan_detail::runAround(
        list, i, [this](const ChatMessage& a, const ChatMessage& b) { return sameBundle(a, b); }, kMaxTextRunSteps);
}

std::optional<Run> BundlePlanner::imageBundleRunOf(const QList<ChatMessagePtr>& list, int i) const {
    if (!plan_detail::valid(list, i) || !ChatMessageAdapter::isBundleableImage(*list[i])) return std::nullopt;
    return plan_detail::runAround(list, i, &ImageCoalesceRule::sameCluster, -1);
}

bool BundlePlanner::heldOpen(const QList<ChatMessagePtr>& list, const Run& run) const {
    for (int k = run.start; k <= run.end; ++k) {
        const QString& code = list[k]->msgcode;
        if (_marks.lastReadMarkerCode == code || _marks.highlightCode == code || _marks.jumpTarget == code ||
            _marks.searchMatchCodes.contains(code)) {
            return true;
        }
    }
    return false;
}

std::optional<Run> BundlePlanner::resolveBundle(const QList<ChatMessagePtr>& list, int i,
                                                std::optional<Run> precomputedRun) {
    if (!featureOn()) return std::nullopt;
    refreshMyRecentNoBundle(list);
    const std::optional<Run> run = precomputedRun ? precomputedRun : bundleRunOf(list, i);
    if (!run) return std::nullopt;
    if (_marks.isExpanded && _marks.isExpanded(keyOf(list, *run))) return std::nullopt;
    if (heldOpen(list, *run)) return std::nullopt;
    return run;
}

std::optional<Run> BundlePlanner::resolveImageBundle(const QList<ChatMessagePtr>& list, int i) {
    if (!featureOn()) return std::nullopt;
    const std::optional<Run> run = imageBundleRunOf(list, i);
    if (!run) return std::nullopt;
    if (_marks.isExpanded && _marks.isExpanded(keyOf(list, *run))) return std::nullopt;
    if (heldOpen(list, *run)) return std::nullopt;
    return run;
}

std::optional<QString> BundlePlanner::expandedAnchorOfOldest(const QList<ChatMessagePtr>& list, int i,
                                                             bool images) const {
    if (!plan_detail::valid(list, i)) return std::nullopt;
    const auto same = [&](int a, int b) {
        if (!plan_detail::valid(list, a) || !plan_detail::valid(list, b)) return false;
        return images ? ImageCoalesceRule::sameCluster(*list[a], *list[b]) : sameBundle(*list[a], *list[b]);
    };
    if (same(i, i + 1)) return std::nullopt;  // not the oldest member
    if (!same(i - 1, i)) return std::nullopt;
    const std::optional<Run> run = images ? imageBundleRunOf(list, i) : bundleRunOf(list, i);
    if (!run) return std::nullopt;
    const QString key = keyOf(list, *run);
    if (_marks.isExpanded && _marks.isExpanded(key)) return key;
    return std::nullopt;
}

std::optional<QString> BundlePlanner::expandedRunAnchorIfOldest(const QList<ChatMessagePtr>& list, int i) {
    if (!featureOn()) return std::nullopt;
    refreshMyRecentNoBundle(list);
    if (auto key = expandedAnchorOfOldest(list, i, false)) return key;
    return expandedAnchorOfOldest(list, i, true);
}

void BundlePlanner::refreshMyRecentNoBundle(const QList<ChatMessagePtr>& list) {
    const QString head = list.isEmpty() || !list.first() ? QString() : list.first()->msgcode;
    if (list.size() == _myRecentNoBundleLen && head == _myRecentNoBundleHead) return;
    _myRecentNoBundleLen = list.size();
    _myRecentNoBundleHead = head;
    QSet<QString> fresh;
    const korv::TimePoint now = korv::nowMicros();
    for (const ChatMessagePtr& m : list) {
        if (!m || m->usercode != _myCode) continue;
        const qint64 ageSeconds = (now - m->insertDate).count() / 1'000'000;
        if (ageSeconds > kMaxTextGapSeconds) break;
        fresh.insert(m->msgcode);
        if (fresh.size() >= kOwnRecentCount) break;
    }
    _myRecentNoBundle = std::move(fresh);
}

ItemPlan BundlePlanner::planFor(const QList<ChatMessagePtr>& list, int i) {
    ItemPlan plan;
    if (!featureOn() || !plan_detail::valid(list, i)) return plan;
    refreshMyRecentNoBundle(list);
    const std::optional<Run> textRun = bundleRunOf(list, i);
    if (textRun) {
        if (const std::optional<Run> s = resolveBundle(list, i, textRun)) {
            plan.kind = i == s->start ? ItemKind::textBundle : ItemKind::folded;
            plan.bundle = s;
            return plan;
        }
    }
    if (const std::optional<Run> q = resolveImageBundle(list, i)) {
        plan.kind = i == q->start ? ItemKind::imageBundle : ItemKind::folded;
        plan.bundle = q;
        return plan;
    }
    plan.toggleKey = expandedRunAnchorIfOldest(list, i);
    plan.inTextRun = textRun.has_value();
    plan.carriesRunTranslation = textRun && i == textRun->start;
    return plan;
}

std::optional<QString> BundlePlanner::bundleCopyTextFor(const QList<ChatMessagePtr>& list, const QString& code,
                                                        const std::function<QString(const ChatMessage&)>& displayText) {
    if (!featureOn()) return std::nullopt;
    int at = -1;
    for (int k = 0; k < list.size(); ++k) {
        if (list[k] && list[k]->msgcode == code) {
            at = k;
            break;
        }
    }
    if (at < 0) return std::nullopt;
    const std::optional<Run> run = resolveBundle(list, at);
    if (!run) return std::nullopt;
    QStringList lines;
    for (int k = run->end; k >= run->start; --k) {
        const QString text = (displayText ? displayText(*list[k]) : list[k]->rawMessage).trimmed();
        if (lines.isEmpty() || lines.last() != text) lines << text;
    }
    return lines.join(QLatin1Char('\n'));
}

std::optional<int> BundlePlanner::centerTargetAfterToggle(const QList<ChatMessagePtr>& list, const QString& key) const {
    for (int k = 0; k < list.size(); ++k) {
        if (!list[k] || list[k]->msgcode != key) continue;
        const std::optional<Run> run = imageBundleRunOf(list, k);
        if (!run || run->end + 1 >= list.size()) return std::nullopt;
        return run->end + 1;
    }
    return std::nullopt;
}

QList<TextRow> textRows(const QList<ChatMessagePtr>& list, const Run& run, const QString& deletedLabel) {
    QList<TextRow> rows;
    QString lastText;
    int count = 0, idx = -1;
    const auto flush = [&] {
        if (count == 0) return;
        rows << TextRow{idx, 0};
        if (count > 1) rows << TextRow{idx, count};
    };
    for (int k = run.end; k >= run.start; --k) {
        if (!plan_detail::valid(list, k)) continue;
        const QString text = list[k]->isDeleted ? deletedLabel : list[k]->rawMessage.trimmed();
        if (count > 0 && text == lastText) {
            ++count;
            idx = k;
            continue;
        }
        flush();
        lastText = text;
        count = 1;
        idx = k;
    }
    flush();
    return rows;
}

QList<ImageTile> imageTiles(const QList<ChatMessagePtr>& list, const Run& run) {
    QList<ImageTile> tiles;
    for (int k = run.end; k >= run.start; --k) {
        if (!plan_detail::valid(list, k)) continue;
        const QList<korv::Json> images = ChatUrlAttachmentProjection::images(*list[k]);
        for (int n = 0; n < images.size(); ++n) {
            const korv::Json& img = images[n];
            const QString address = plan_detail::jsonText(img, "file");
            if (!tiles.isEmpty() && tiles.last().address == address) {
                ++tiles.last().dup;
                continue;
            }
            ImageTile t;
            t.message = list[k];
            t.localIdx = n;
            t.address = address;
            const QString thumb = plan_detail::jsonText(img, "thumb_w256");
            t.thumb = thumb.isEmpty() ? address : thumb;
            const auto info = img.is_object() ? img.find("infomation") : img.end();
            if (img.is_object() && info != img.end() && info->is_object()) {
                const auto size = info->find("imagesize");
                if (size != info->end() && size->is_array() && size->size() >= 2) {
                    t.width = plan_detail::jsonNumber((*size)[0]);
                    t.height = plan_detail::jsonNumber((*size)[1]);
                }
            }
            tiles << t;
        }
    }
    return tiles;
}

ImageGrid layoutImageGrid(const QList<ImageTile>& tiles, double availableWidth, double maxWidthBase) {
    ImageGrid grid;
    const double f = std::clamp(availableWidth / 420.0, 0.5, 1.0);
    const double c = (maxWidthBase * f - kGridGap) / 2.0;
    grid.columnWidth = c;
    grid.decodeWidth = std::clamp(static_cast<int>(std::lround(2 * c)), 64, 1024);
    const int n = static_cast<int>(tiles.size());
    QList<double> heights;
    for (const ImageTile& t : tiles) {
        const double r = t.width >= 1 && t.height >= 1 ? t.width / t.height : 1.0;
        heights << std::clamp(c / r, 0.5 * c, 2.4 * c);
    }
    const auto columnHeight = [&](int col) {
        double h = 0;
        int count = 0;
        for (int k = col; k < n; k += 2) {
            h += heights[k];
            ++count;
        }
        return count > 1 ? h + kGridGap * (count - 1) : h;
    };
    if (n >= 2) {
        const int tailFrom = n >= 3 ? n - 3 : 0;
        double T[2] = {0, 0}, H[2] = {columnHeight(0), columnHeight(1)}, m[2] = {2.0, 2.0};
        for (int k = tailFrom; k < n; ++k) {
            T[k % 2] += heights[k];
            const ImageTile& t = tiles[k];
            if (t.width >= 1 && t.height >= 1 && t.width < t.height) m[k % 2] = 1.5;
        }
        if (T[0] > 0 && T[1] > 0) {
            const double lower = std::max(H[0] - T[0] + 0.5 * T[0], H[1] - T[1] + 0.5 * T[1]);
            const double upper = std::min(H[0] - T[0] + m[0] * T[0], H[1] - T[1] + m[1] * T[1]);
            if (lower <= upper) {
                const double target = std::clamp(std::max(H[0], H[1]), lower, upper);
                for (int col = 0; col < 2; ++col) {
                    const double scale = (target - (H[col] - T[col])) / T[col];
                    for (int k = tailFrom; k < n; ++k) {
                        if (k % 2 == col) heights[k] *= scale;
                    }
                }
            }
        }
    }
    double y[2] = {0, 0};
    for (int k = 0; k < n; ++k) {
        const int col = k % 2;
        grid.tiles << QRectF(col == 0 ? 0 : c + kGridGap, y[col], c, heights[k]);
        y[col] += heights[k] + kGridGap;
    }
    const double height = std::max(n > 0 ? y[0] - kGridGap : 0.0, n > 1 ? y[1] - kGridGap : 0.0);
    grid.size = QSizeF(n > 1 ? 2 * c + kGridGap : c, std::max(0.0, height));
    return grid;
}

}  // namespace chat_bundle
