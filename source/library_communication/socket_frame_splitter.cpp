#include "library_communication/socket_frame_splitter.h"

#include <algorithm>

namespace {

struct TokenTables {
    QStringList inOrder;
    QStringList longestFirst;
    qsizetype maxLen = 0;
};

const TokenTables& tokenTables() {
    static const TokenTables t = [] {
        TokenTables r;
        r.inOrder = {QStringLiteral("checkinok"), QStringLiteral("checkin"), QStringLiteral("ok"),
                     QStringLiteral("REQINFO"), QStringLiteral("req_deviceInfo")};
        r.longestFirst = r.inOrder;
        std::stable_sort(r.longestFirst.begin(), r.longestFirst.end(),
                         [](const QString& a, const QString& b) { return a.size() > b.size(); });
        for (const auto& tok : r.inOrder) r.maxLen = std::max(r.maxLen, tok.size());
        return r;
    }();
    return t;
}

inline bool isBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }

}  // namespace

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

void SocketFrameSplitter::report(const QString& reason, QStringView text) {
    if (_onDrop) _onDrop(reason, text.size(), headOf(text));
}

void SocketFrameSplitter::dropPending() {
    _buf.resize(0);
    _scan = Scan{};
    _pendingSince.reset();
}

qsizetype SocketFrameSplitter::scanJson(qsizetype start) {
    if (!_scan.active || _scan.start != start) {
        _scan = Scan{};
        _scan.active = true;
        _scan.start = start;
        _scan.pos = start;
    }
    const char16_t* data = reinterpret_cast<const char16_t*>(_buf.constData());
    const qsizetype n = _buf.size();
    auto& expected = _scan.expected;
    bool inString = _scan.inString;
    bool escape = _scan.escape;
    for (qsizetype i = _scan.pos; i < n; ++i) {
        const char16_t c = data[i];
        if (inString) {
            if (escape) {
                escape = false;
            } else if (c == u'\\') {
                escape = true;
            } else if (c == u'"') {
                inString = false;
            }
            continue;
        }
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
            case u']': {
                if (expected.empty() || expected.back() != c) {
                    _scan = Scan{};
                    return -2;
                }
                expected.pop_back();
                if (expected.empty()) {
                    _scan = Scan{};
                    return i + 1;
                }
                break;
            }
            default:
                break;
        }
    }
    _scan.pos = n;
    _scan.inString = inString;
    _scan.escape = escape;
    return -1;
}

qsizetype SocketFrameSplitter::matchToken(qsizetype pos) const {
    const QStringView rest = QStringView(_buf).mid(pos);
    for (const auto& tok : tokenTables().longestFirst) {
        if (rest.startsWith(tok)) return tok.size();
    }
    return 0;
}

bool SocketFrameSplitter::isPartialTokenTail(qsizetype pos) const {
    const QStringView tail = QStringView(_buf).mid(pos);
    if (tail.isEmpty() || tail.size() >= tokenTables().maxLen) return false;
    for (const auto& tok : tokenTables().inOrder) {
        if (tok.size() > tail.size() && QStringView(tok).startsWith(tail)) return true;
    }
    return false;
}

qsizetype SocketFrameSplitter::findNextFrameStart(qsizetype pos) const {
    const qsizetype n = _buf.size();
    for (qsizetype i = pos; i < n; ++i) {
        const QChar c = _buf[i];
        if (c == u'{' || c == u'[') return i;
        if (matchToken(i) > 0) return i;
        if (n - i < tokenTables().maxLen && isPartialTokenTail(i)) return i;
    }
    return -1;
}

QStringList SocketFrameSplitter::feed(QStringView chunk) {
    QStringList frames;
    if (chunk.isEmpty()) return frames;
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
            const qsizetype e = scanJson(p);
            if (e == -1) break;
            if (e == -2) {
                report(QStringLiteral("mismatch"), QStringView(_buf).mid(p, 1));
                ++p;
                continue;
            }
            frames.append(_buf.mid(p, e - p));
            p = e;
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

    if (_buf.size() > kMaxPending) {
        report(QStringLiteral("overflow"), _buf);
        dropPending();
    }
    if (!_buf.isEmpty()) {
        const korv::SteadyPoint now = _now();
        if (!_pendingSince || !frames.isEmpty()) {
            _pendingSince = now;
            return frames;
        }
        if (now - *_pendingSince > _stallTimeout) {
            report(QStringLiteral("stalled"), _buf);
            dropPending();
        }
        return frames;
    }
    _pendingSince.reset();
    return frames;
}
