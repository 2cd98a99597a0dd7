#include <gtest/gtest.h>

#include <random>

#include "library_communication/socket_frame_splitter.h"
#include "support/gtest_qt.h"
#include "support/test_clock.h"

using namespace std::chrono_literals;

namespace {

struct Drop {
    QString reason;
    qsizetype length;
    QString head;
};

struct Harness {
    QList<Drop> drops;
    korv::SteadyPoint now{};
    SocketFrameSplitter splitter{[this](const QString& r, qsizetype n, const QString& h) { drops.append({r, n, h}); },
                                 30s, [this] { return now; }};
    Utf8StreamDecoder decoder;

    QStringList feedText(const QString& text) { return splitter.feed(text); }
    QStringList feedBytes(const QByteArray& bytes) { return splitter.feed(decoder.decode(bytes)); }
    QStringList reasons() const {
        QStringList out;
        for (const Drop& d : drops) out << d.reason;
        return out;
    }
};

// A stream that exercises every place a read can end: strings holding
// brackets, escapes and multi-byte characters, frames back to back, tokens
// and blanks between frames. ("checkinok" is left out: cut after its seventh
// character it reads as "checkin" and "ok" by design.)
const QStringList& sentFrames() {
    static const QStringList frames = {
        QStringLiteral(R"({"connectionCode":"mcm","text":"a } b { c ] [","roomcode":"1"})"),
        QStringLiteral(R"({"q":"say \"hi\" \\ then \\\" end","n":[1,{"x":[]}]})"),
        QStringLiteral("checkin"),
        QStringLiteral(R"({"t":"안녕하세요 😀 é"})"),
        QStringLiteral(R"({"a":{}})"),
        QStringLiteral(R"({"b":"}{"})"),
        QStringLiteral("REQINFO"),
        QStringLiteral("ok"),
        QStringLiteral("[1,2]"),
        QStringLiteral("req_deviceInfo"),
        QStringLiteral(R"({"end":"\\"})"),
        QStringLiteral("REQINFO"),
    };
    return frames;
}

QByteArray sentStream() {
    // Blanks between some frames, none between others ("}{" and "}ok").
    const QStringList& f = sentFrames();
    QString s = f[0] + f[1] + QStringLiteral(" \r\n") + f[2] + f[3] + f[4] + QStringLiteral("\t") + f[5] + f[6] +
                f[7] + f[8] + QStringLiteral("\n") + f[9] + f[10] + f[11];
    return s.toUtf8();
}

QStringList feedInCuts(Harness& h, const QByteArray& bytes, QList<qsizetype> cuts) {
    QStringList out;
    cuts.prepend(0);
    cuts.append(bytes.size());
    for (qsizetype i = 0; i + 1 < cuts.size(); ++i) {
        out += h.feedBytes(bytes.mid(cuts[i], cuts[i + 1] - cuts[i]));
    }
    return out;
}

TEST(SocketFrameSplitter, EveryChunkingYieldsExactlyTheFramesSent) {
    const QByteArray stream = sentStream();
    struct Chunking {
        const char* name;
        QList<qsizetype> cuts;
    };
    QList<Chunking> chunkings;
    chunkings.append(Chunking{"whole", {}});
    QList<qsizetype> each;
    for (qsizetype i = 1; i < stream.size(); ++i) each.append(i);
    chunkings.append(Chunking{"one byte at a time", each});
    std::mt19937 rng(7);
    for (int round = 0; round < 20; ++round) {
        QList<qsizetype> cuts;
        for (qsizetype p = 1 + static_cast<qsizetype>(rng() % 9); p < stream.size(); p += 1 + rng() % 9) cuts.append(p);
        chunkings.append(Chunking{"random small reads", cuts});
    }
    for (const auto& c : chunkings) {
        Harness h;
        EXPECT_EQ(feedInCuts(h, stream, c.cuts), sentFrames()) << c.name;
        EXPECT_TRUE(h.drops.isEmpty()) << c.name;
        EXPECT_EQ(h.splitter.pendingLength(), 0) << c.name;
    }
    // Every single cut point, inside strings, escapes, UTF-8 sequences and
    // tokens alike.
    for (qsizetype cut = 1; cut < stream.size(); ++cut) {
        Harness h;
        ASSERT_EQ(feedInCuts(h, stream, {cut}), sentFrames()) << "cut at byte " << cut;
        ASSERT_TRUE(h.drops.isEmpty()) << "cut at byte " << cut;
    }
}

TEST(Utf8StreamDecoder, AnyCutOfValidAndBrokenSequencesDecodesAsTheWholeStream) {
    // Whole sequences of every length, and broken ones: cut short before
    // ASCII or before another lead, stray continuations, an overlong form, an
    // encoded surrogate, bytes no sequence uses, and a cut-short sequence at
    // the very end.
    const QByteArray stream = QByteArrayLiteral("{\"t\":\"a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\"}") +
                              QByteArrayLiteral("\xe2\x82{\"n\":1}\xf0\x9f\x98[2]\xc3\xe2\x82\xac") +
                              QByteArrayLiteral("\x80\x80ok\xe0\x80\xaf\xed\xa0\x80\xf5\xff\xf4\x90\x80\x80x\xf0\x9f");
    const QString whole = QString::fromUtf8(stream);
    auto decodeInCuts = [&](QList<qsizetype> cuts) {
        Utf8StreamDecoder d;
        QString out;
        cuts.prepend(0);
        cuts.append(stream.size());
        for (qsizetype i = 0; i + 1 < cuts.size(); ++i) out += d.decode(stream.mid(cuts[i], cuts[i + 1] - cuts[i]));
        // What is held back at the end of the stream is a cut-short sequence.
        EXPECT_LE(d.heldBack(), 3);
        return out + QString::fromUtf8(stream.last(d.heldBack()));
    };
    for (qsizetype cut = 1; cut < stream.size(); ++cut) {
        ASSERT_EQ(decodeInCuts({cut}), whole) << "cut at byte " << cut;
    }
    QList<qsizetype> each;
    for (qsizetype i = 1; i < stream.size(); ++i) each.append(i);
    EXPECT_EQ(decodeInCuts(each), whole);

    // A read that ends inside a sequence keeps those bytes for the next one.
    Utf8StreamDecoder d;
    EXPECT_EQ(d.decode("{\"x\":\"\xe2\x82"), QStringLiteral("{\"x\":\""));
    EXPECT_EQ(d.heldBack(), 2);
    EXPECT_EQ(d.decode("\xac\"}"), QStringLiteral("€\"}"));
    EXPECT_EQ(d.decode("\xe2\x82"), QString());
    EXPECT_EQ(d.decode("{}"), QString(QChar::ReplacementCharacter).repeated(2) + QStringLiteral("{}"));
}

TEST(SocketFrameSplitter, UnfinishedTokensWaitAndCompleteTokensAreTakenAtOnce) {
    {
        Harness h;
        EXPECT_TRUE(h.feedText(QStringLiteral("check")).isEmpty());
        EXPECT_EQ(h.splitter.pending(), u"check");
        EXPECT_EQ(h.feedText(QStringLiteral("inok")), QStringList{QStringLiteral("checkinok")});
    }
    {
        // A whole token at the end of the pending text is taken at once.
        Harness h;
        EXPECT_EQ(h.feedText(QStringLiteral("checkin")), QStringList{QStringLiteral("checkin")});
        EXPECT_EQ(h.feedText(QStringLiteral("ok")), QStringList{QStringLiteral("ok")});
    }
    {
        Harness h;
        EXPECT_EQ(h.feedText(QStringLiteral("{\"a\":1}{\"b\":2}ok  \r\n")),
                  (QStringList{QStringLiteral("{\"a\":1}"), QStringLiteral("{\"b\":2}"), QStringLiteral("ok")}));
        EXPECT_TRUE(h.drops.isEmpty());
    }
}

TEST(SocketFrameSplitter, BadTextIsReportedAndSkipped) {
    struct Case {
        const char* name;
        QString input;
        QStringList frames;
        QList<Drop> drops;
    };
    const QList<Case> cases = {
        {"letters after a token", QStringLiteral("okxy"), {QStringLiteral("ok")}, {{"garbage", 2, "xy"}}},
        {"mismatched closer", QStringLiteral("{]"), {}, {{"mismatch", 1, "{"}, {"garbage", 1, "]"}}},
        {"garbage up to the next frame",
         QStringLiteral("zz%{\"a\":1}"),
         {QStringLiteral("{\"a\":1}")},
         {{"garbage", 3, "zz%"}}},
        {"garbage up to a token", QStringLiteral("#!REQINFO"), {QStringLiteral("REQINFO")}, {{"garbage", 2, "#!"}}},
        // A broken text goes whole, up to the closer that broke it: nothing
        // nested in it passes for a frame.
        {"frame nested in a broken one",
         QStringLiteral("{\"a\":{\"connectionCode\":\"mts\"}]{\"c\":2}"),
         {QStringLiteral("{\"c\":2}")},
         {{"mismatch", 29, "{\"a\":{\"connectionCode\":\"mts\"}"}, {"garbage", 1, "]"}}},
        {"deep openers and a wrong closer",
         QString(200, QLatin1Char('[')) + QStringLiteral("{}}ok"),
         {QStringLiteral("ok")},
         {{"mismatch", 202, QString(60, QLatin1Char('['))}, {"garbage", 1, "}"}}},
        {"brackets inside strings do not count",
         QStringLiteral("[\"]\"}{\"a\":\"[\"}"),
         {QStringLiteral("{\"a\":\"[\"}")},
         {{"mismatch", 4, "[\"]\""}, {"garbage", 1, "}"}}},
    };
    for (const auto& c : cases) {
        Harness h;
        EXPECT_EQ(h.feedText(c.input), c.frames) << c.name;
        ASSERT_EQ(h.drops.size(), c.drops.size()) << c.name;
        for (qsizetype i = 0; i < c.drops.size(); ++i) {
            EXPECT_EQ(h.drops[i].reason, c.drops[i].reason) << c.name;
            EXPECT_EQ(h.drops[i].length, c.drops[i].length) << c.name;
            EXPECT_EQ(h.drops[i].head, c.drops[i].head) << c.name;
        }
    }
}

TEST(SocketFrameSplitter, HostileTextGivesTheSameFramesAndMismatchesHoweverItIsCut) {
    const QString text = QStringLiteral("{\"a\":{\"b\":1}]x{\"c\":[1,{\"d\":\"}]\\\"\"}]}") + QString(20, QLatin1Char('{')) +
                         QStringLiteral("]]} okxy[\"[\"}ch{\"e\":3}");
    Harness whole;
    const QStringList frames = whole.feedText(text);
    const qsizetype mismatches = whole.reasons().count(QStringLiteral("mismatch"));
    ASSERT_EQ(frames, (QStringList{QStringLiteral("{\"c\":[1,{\"d\":\"}]\\\"\"}]}"), QStringLiteral("ok"),
                                   QStringLiteral("{\"e\":3}")}));
    ASSERT_EQ(mismatches, 3);
    for (qsizetype cut = 1; cut < text.size(); ++cut) {
        Harness h;
        QStringList got = h.feedText(text.left(cut));
        got += h.feedText(text.mid(cut));
        ASSERT_EQ(got, frames) << "cut at " << cut;
        ASSERT_EQ(h.reasons().count(QStringLiteral("mismatch")), mismatches) << "cut at " << cut;
    }
}

TEST(SocketFrameSplitter, NothingNestedInADroppedFrameComesOutAsAFrame) {
    // Where a frame is dropped, and what the rest of it holds: maps that
    // look like signals, brackets and quotes inside its strings, escapes.
    const QString head = QStringLiteral("{\"connectionCode\":\"mcm\",\"text\":\"she said \\\"");
    const QString rest = QStringLiteral("{\\\"connectionCode\\\":\\\"mts\\\"}\\\" ] } [\",") +
                         QStringLiteral("\"data\":{\"connectionCode\":\"mts\",\"x\":[{\"y\":\"}\"}]}}");
    const QString after = QStringLiteral("ok{\"n\":1}");
    QList<qsizetype> everyCut;
    for (qsizetype cut = 0; cut <= rest.size(); ++cut) everyCut << cut;
    struct Case {
        const char* name;
        bool overflow;  // else stalled
        // Where the rest is cut: everywhere, inside escapes and strings too
        // (a few places for the 4 MB overflow).
        QList<qsizetype> cuts;
    } cases[] = {{"overflow", true, {0, 1, 2, 40, rest.size()}}, {"stalled", false, everyCut}};
    for (const auto& c : cases) {
        for (qsizetype cut : c.cuts) {
            SCOPED_TRACE(testing::Message() << c.name << " rest cut at " << cut);
            Harness h;
            if (c.overflow) {
                h.feedText(head);
                h.feedText(QString(SocketFrameSplitter::kMaxPending - head.size(), QLatin1Char('x')));
                EXPECT_TRUE(h.feedText(QStringLiteral("\\")).isEmpty());
            } else {
                h.feedText(head);
                h.now += 31s;
                EXPECT_TRUE(h.feedText(QStringLiteral("\\")).isEmpty());
            }
            ASSERT_EQ(h.reasons(), QStringList{QString::fromLatin1(c.name)});
            EXPECT_TRUE(h.splitter.discarding());
            QStringList frames = h.feedText(rest.left(cut));
            frames += h.feedText(rest.mid(cut) + after);
            EXPECT_EQ(frames, (QStringList{QStringLiteral("ok"), QStringLiteral("{\"n\":1}")}));
            EXPECT_FALSE(h.splitter.discarding());
            // The rest of the dropped frame is reported once, as what it is.
            ASSERT_EQ(h.drops.size(), 2);
            EXPECT_EQ(h.drops[1].reason, QString::fromLatin1(c.name));
            EXPECT_EQ(h.drops[1].length, rest.size());
            EXPECT_EQ(h.drops[1].head, rest.left(60));
        }
    }

    // A closer that does not fit the dropped frame ends it there; it is read
    // as garbage, and the stream goes on.
    Harness h;
    h.feedText(QStringLiteral("{\"a\":["));
    h.now += 31s;
    h.feedText(QStringLiteral("1"));
    EXPECT_EQ(h.feedText(QStringLiteral(",2}{\"n\":2}")), QStringList{QStringLiteral("{\"n\":2}")});
    EXPECT_EQ(h.reasons(), (QStringList{QStringLiteral("stalled"), QStringLiteral("stalled"), QStringLiteral("garbage")}));
    EXPECT_EQ(h.drops[1].length, 2);
}

TEST(SocketFrameSplitter, OverlongTailOverflowsAndTheStreamGoesOn) {
    Harness h;
    h.feedText(QStringLiteral("{\"blob\":\""));
    const QString piece(1 << 20, QLatin1Char('x'));
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(h.feedText(piece).isEmpty());
    // Exactly at the cap: kept.
    h.feedText(QString(SocketFrameSplitter::kMaxPending - h.splitter.pendingLength(), QLatin1Char('x')));
    EXPECT_EQ(h.splitter.pendingLength(), SocketFrameSplitter::kMaxPending);
    EXPECT_TRUE(h.drops.isEmpty());
    h.feedText(QStringLiteral("x"));
    ASSERT_EQ(h.drops.size(), 1);
    EXPECT_EQ(h.drops[0].reason, u"overflow");
    EXPECT_EQ(h.drops[0].length, SocketFrameSplitter::kMaxPending + 1);
    EXPECT_EQ(h.drops[0].head, QStringLiteral("{\"blob\":\"") + QString(51, QLatin1Char('x')));
    EXPECT_EQ(h.splitter.pendingLength(), 0);
    // The rest of the lost frame is garbage; the next frame comes through.
    EXPECT_EQ(h.feedText(QStringLiteral("tail\"}{\"n\":1}")), QStringList{QStringLiteral("{\"n\":1}")});
}

TEST(SocketFrameSplitter, StalledTailIsDroppedOnlyWhenNoFrameArrivesFor30s) {
    Harness h;
    EXPECT_TRUE(h.feedText(QStringLiteral("{\"a\":")).isEmpty());
    h.now += 20s;
    EXPECT_TRUE(h.feedText(QStringLiteral("\"b")).isEmpty());
    h.now += 10s;  // exactly 30 s: not yet
    EXPECT_TRUE(h.feedText(QStringLiteral("c")).isEmpty());
    EXPECT_TRUE(h.drops.isEmpty());
    h.now += 1ms;
    EXPECT_TRUE(h.feedText(QStringLiteral("d")).isEmpty());
    ASSERT_EQ(h.drops.size(), 1);
    EXPECT_EQ(h.drops[0].reason, u"stalled");
    EXPECT_EQ(h.drops[0].length, 9);
    EXPECT_EQ(h.splitter.pendingLength(), 0);

    // A frame found in a chunk renews the tail's time.
    Harness g;
    g.feedText(QStringLiteral("{\"x\":"));
    g.now += 29s;
    EXPECT_EQ(g.feedText(QStringLiteral("1}{\"y\":")), QStringList{QStringLiteral("{\"x\":1}")});
    g.now += 29s;
    EXPECT_EQ(g.feedText(QStringLiteral("2}")), QStringList{QStringLiteral("{\"y\":2}")});
    EXPECT_TRUE(g.drops.isEmpty());
}

TEST(SocketFrameSplitter, HeadNeverSplitsASurrogatePair) {
    const QString sixty(60, QLatin1Char('a'));
    EXPECT_EQ(SocketFrameSplitter::headOf(sixty), sixty);
    EXPECT_EQ(SocketFrameSplitter::headOf(sixty + QLatin1Char('b')), sixty);
    const QString emojiAt59 = QString(59, QLatin1Char('a')) + QStringLiteral("😀") + QStringLiteral("zz");
    EXPECT_EQ(SocketFrameSplitter::headOf(emojiAt59).size(), 59);
}

}  // namespace
