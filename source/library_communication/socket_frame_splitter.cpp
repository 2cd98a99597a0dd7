#include "library_communication/socket_frame_splitter.h"

#include <algorithm>
#include <array>
#include <string>

namespace {

struct TokenTables {
    QStringList inOrder;
    std::vector<std::u16string> longestFirst;
    qsizetype maxLen = 0;
    // The tokens' first characters (all ASCII): garbage is searched for the
    // next frame start character by character, so this test comes first.
    std::array<bool, 128> starts{};

    bool mayStart(char16_t c) const { return c < starts.size() && starts[c]; }
};

const TokenTables& tokenTables() {
    static const TokenTables t = [] {
        TokenTables r;
        r.inOrder = {QStringLiteral("checkinok"), QStringLiteral("checkin"), QStringLiteral("ok"),
                     QStringLiteral("REQINFO"), QStringLiteral("req_deviceInfo")};
        for (const auto& tok : r.inOrder) {
            r.longestFirst.push_back(tok.toStdU16String());
            r.maxLen = std::max(r.maxLen, tok.size());
            r.starts[tok[0].unicode()] = true;
        }
        std::stable_sort(r.longestFirst.begin(), r.longestFirst.end(),
                         [](const std::u16string& a, const std::u16string& b) { return a.size() > b.size(); });
        return r;
    }();
    return t;
}

inline bool isBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }

// The length of the token that the text at `at` begins with (longest first),
// 0 for none; `left` code units are readable there.
inline qsizetype tokenAt(const TokenTables& t, const char16_t* at, std::size_t left) {
    if (left == 0 || !t.mayStart(*at)) return 0;
    for (const auto& tok : t.longestFirst) {
        // Every token has two characters or more: the second one rules most
        // candidates out before the full comparison.
        if (tok.size() <= left && at[1] == tok[1] && std::equal(tok.begin(), tok.end(), at)) {
            return static_cast<qsizetype>(tok.size());
        }
    }
    return 0;
}

// The length of the UTF-8 sequence this byte leads; 1 for a byte that leads
// none (ASCII, a continuation or a byte never used).
inline int sequenceLength(uchar lead) {
    if (lead >= 0xC0 && lead < 0xE0) return 2;
    if (lead >= 0xE0 && lead < 0xF0) return 3;
    if (lead >= 0xF0 && lead < 0xF8) return 4;
    return 1;
}

}  // namespace

QString Utf8StreamDecoder::decode(QByteArrayView bytes) {
    QByteArray joined;
    QByteArrayView data = bytes;
    if (!_tail.isEmpty()) {
        joined = std::exchange(_tail, {});
        joined.append(bytes);
        data = joined;
    }
    // A lead byte always starts a sequence of its own (no sequence takes it as
    // a continuation), so the text up to the last one decodes the same alone
    // as within the whole stream. Only a lead whose sequence the read cut
    // short waits for the next read.
    qsizetype end = data.size();
    qsizetype lead = end;
    while (lead > 0 && end - lead < 3 && (static_cast<uchar>(data[lead - 1]) & 0xC0) == 0x80) --lead;
    if (lead > 0) {
        const int length = sequenceLength(static_cast<uchar>(data[lead - 1]));
        if (length > 1 && end - (lead - 1) < length) {
            _tail = data.sliced(lead - 1).toByteArray();
            end = lead - 1;
        }
    }
    return QString::fromUtf8(data.first(end));
}

SocketFrameSplitter::SocketFrameSplitter(DropReporter onDrop, std::chrono::milliseconds stallTimeout, NowFn now)
    : _onDrop(std::move(onDrop)), _stallTimeout(stallTimeout), _now(std::move(now)) {
    if (!_now) _now = [] { return korv::steadyNow(); };
}

const QStringList& SocketFrameSplitter::tokens() { return tokenTables().inOrder; }

bool SocketFrameSplitter::isToken(QStringView text) {
    for (const auto& tok : tokenTables().inOrder) {
        if (text == tok) return true;
    }
    return false;
}

QString SocketFrameSplitter::headOf(QStringView text) {
    if (text.size() <= kHeadLength) return text.toString();
    qsizetype n = kHeadLength;
    if (text[kHeadLength - 1].isHighSurrogate()) n = kHeadLength - 1;
    return text.left(n).toString();
}

void SocketFrameSplitter::report(const QString& reason, QStringView text) { report(reason, text.size(), text); }

void SocketFrameSplitter::report(const QString& reason, qsizetype length, QStringView head) {
    if (_onDrop) _onDrop(reason, length, headOf(head));
}

void SocketFrameSplitter::dropPending(const QString& reason) {
    report(reason, _buf);
    if (_scan.active) {
        Discard d;
        d.reason = reason;
        d.brackets = std::move(_scan.brackets);
        _discard = std::move(d);
    }
    _buf.resize(0);
    _scan = Scan{};
    _pendingSince.reset();
}

QStringView SocketFrameSplitter::skipDiscarded(QStringView chunk) {
    Discard& d = *_discard;
    const Brackets::Result r = d.brackets.scan(chunk.utf16(), 0, chunk.size());
    // A closer that does not match ends the dropped text as well; it stays,
    // to be read as garbage like the closer of any mismatch.
    const qsizetype end = r.at;
    if (d.head.size() <= kHeadLength) d.head += chunk.left(std::min(end, kHeadLength + 1 - d.head.size()));
    d.length += end;
    if (r.stop == Brackets::Stop::open) return {};
    if (d.length > 0) report(d.reason, d.length, d.head);
    _discard.reset();
    return chunk.mid(end);
}

SocketFrameSplitter::Brackets::Result SocketFrameSplitter::Brackets::scan(const char16_t* data, qsizetype from,
                                                                         qsizetype to) {
    for (qsizetype i = from; i < to; ++i) {
        if (inString) {
            if (escape) {
                escape = false;
                continue;
            }
            // Most of a frame is text inside strings: run to the next quote
            // or backslash.
            while (i < to && data[i] != u'"' && data[i] != u'\\') ++i;
            if (i == to) break;
            if (data[i] == u'\\') {
                escape = true;
            } else {
                inString = false;
            }
            continue;
        }
        const char16_t c = data[i];
        switch (c) {
            case u'"':
                inString = true;
                break;
            case u'{':
                expected.push_back(u'}');
                break;
            case u'[':
                expected.push_back(u']');
                break;
            case u'}':
            case u']':
                if (expected.empty() || expected.back() != c) return {Stop::mismatch, i};
                expected.pop_back();
                if (expected.empty()) return {Stop::closed, i + 1};
                break;
            default:
                break;
        }
    }
    return {Stop::open, to};
}

SocketFrameSplitter::Brackets::Result SocketFrameSplitter::scanJson(qsizetype start) {
    if (!_scan.active || _scan.start != start) {
        _scan = Scan{};
        _scan.active = true;
        _scan.start = start;
        _scan.pos = start;
    }
    const qsizetype n = _buf.size();
    const Brackets::Result r = _scan.brackets.scan(reinterpret_cast<const char16_t*>(_buf.constData()), _scan.pos, n);
    if (r.stop == Brackets::Stop::open) {
        _scan.pos = n;
    } else {
        _scan = Scan{};
    }
    return r;
}

qsizetype SocketFrameSplitter::matchToken(qsizetype pos) const {
    return tokenAt(tokenTables(), reinterpret_cast<const char16_t*>(_buf.constData()) + pos,
                   static_cast<std::size_t>(_buf.size() - pos));
}

bool SocketFrameSplitter::isPartialTokenTail(qsizetype pos) const {
    const TokenTables& t = tokenTables();
    const QStringView tail = QStringView(_buf).mid(pos);
    if (tail.isEmpty() || tail.size() >= t.maxLen || !t.mayStart(tail[0].unicode())) return false;
    for (const auto& tok : t.inOrder) {
        if (tok.size() > tail.size() && QStringView(tok).startsWith(tail)) return true;
    }
    return false;
}

qsizetype SocketFrameSplitter::findNextFrameStart(qsizetype pos) const {
    const TokenTables& t = tokenTables();
    const char16_t* data = reinterpret_cast<const char16_t*>(_buf.constData());
    const qsizetype n = _buf.size();
    for (qsizetype i = pos; i < n; ++i) {
        const char16_t c = data[i];
        if (c == u'{' || c == u'[') return i;
        if (!t.mayStart(c)) continue;
        if (tokenAt(t, data + i, static_cast<std::size_t>(n - i)) > 0) return i;
        if (n - i < t.maxLen && isPartialTokenTail(i)) return i;
    }
    return -1;
}

QStringList SocketFrameSplitter::feed(QStringView chunk) {
    QStringList frames;
    if (chunk.isEmpty()) return frames;
    if (_discard) {
        chunk = skipDiscarded(chunk);
        if (chunk.isEmpty()) return frames;
    }
    _buf.append(chunk);
    qsizetype p = 0;
    const qsizetype n = _buf.size();
    while (p < n) {
        const char16_t c = _buf[p].unicode();
        if (isBlank(c)) {
            ++p;
            continue;
        }
        if (c == u'{' || c == u'[') {
            const Brackets::Result r = scanJson(p);
            if (r.stop == Brackets::Stop::open) break;
            if (r.stop == Brackets::Stop::mismatch) {
                // The broken text goes whole, up to the closer that broke it:
                // stepping on by one character and scanning again would cost
                // quadratic time on nested openers, and would take a text
                // nested in the broken one for a frame.
                report(QStringLiteral("mismatch"), QStringView(_buf).mid(p, r.at - p));
                p = r.at;
                continue;
            }
            frames.append(_buf.mid(p, r.at - p));
            p = r.at;
            continue;
        }
        const qsizetype tokLen = matchToken(p);
        if (tokLen > 0) {
            frames.append(_buf.mid(p, tokLen));
            p += tokLen;
            continue;
        }
        if (isPartialTokenTail(p)) break;
        qsizetype q = findNextFrameStart(p + 1);
        if (q < 0) q = n;
        report(QStringLiteral("garbage"), QStringView(_buf).mid(p, q - p));
        p = q;
    }

    if (p >= _buf.size()) {
        _buf.resize(0);
        _scan = Scan{};
    } else if (p > 0) {
        _buf.remove(0, p);
        if (_scan.active) {
            _scan.start -= p;
            _scan.pos -= p;
        }
    }

    if (_buf.size() > kMaxPending) dropPending(QStringLiteral("overflow"));
    if (!_buf.isEmpty()) {
        const korv::SteadyPoint now = _now();
        if (!_pendingSince || !frames.isEmpty()) {
            _pendingSince = now;
            return frames;
        }
        if (now - *_pendingSince > _stallTimeout) dropPending(QStringLiteral("stalled"));
        return frames;
    }
    _pendingSince.reset();
    return frames;
}
