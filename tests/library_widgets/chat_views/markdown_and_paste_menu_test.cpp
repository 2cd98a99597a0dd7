#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <memory>

#include "library_widgets/korv_markdown/markdown_pattern_registry.h"
#include "library_widgets/unified_paste_menu/unified_paste_menu.h"

TEST(MarkdownPatternRegistry, OnlyIntentionalMarksCount) {
    struct Case {
        const char* text;
        bool markdown;
    };
    const Case cases[] = {
        {"**a", false},
        {"   ab   ", false},
        {"this is **bold** text", true},
        {"this is *italic* text", false},
        {"__under__ line", true},
        {"# Title", false},
        {"- list item", false},
        {"> quoted line", false},
        {"| a | b |", false},
        {"run `make` now", true},
        {"only ``` one fence", false},
        {"```\ncode\n```", true},
        {"``````", true},
        {"see [docs](https://example.org/a)", true},
        {"see [docs](docs/a.md)", false},
        {"![pic](img/a.png)", true},
        {"~~gone~~ here", true},
        {"**bold across\nlines**", false},
        {"``not inline`` code", false},
    };
    korvMarkDown::MarkdownPatternRegistry registry;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(registry.isMarkdown(QString::fromUtf8(c.text)), c.markdown);
    }
}

TEST(MarkdownPatternRegistry, CachesOneAnswerPerTrimmedTextAndNothingForShortTexts) {
    korvMarkDown::MarkdownPatternRegistry registry;
    EXPECT_FALSE(registry.isMarkdown(QStringLiteral("  ab  ")));
    EXPECT_EQ(registry.cachedCount(), 0);
    EXPECT_TRUE(registry.isMarkdown(QStringLiteral("**hi**")));
    EXPECT_TRUE(registry.isMarkdown(QStringLiteral("  **hi**\n")));
    EXPECT_EQ(registry.cachedCount(), 1);
    EXPECT_TRUE(korvMarkDown::globalMarkdownPatternRegistry().isMarkdown(QStringLiteral("x `y` z")));
}

namespace {

struct PasteMenuFixture {
    QObject owner;
    QAction* make(const char* name) {
        auto* a = new QAction(QString::fromLatin1(name), &owner);
        a->setObjectName(QString::fromLatin1(name));
        return a;
    }
    QStringList names(const QList<QAction*>& actions, QAction* unified) {
        QStringList out;
        for (QAction* a : actions) out << (a == unified ? QStringLiteral("UNIFIED") : a->objectName());
        return out;
    }
};

}  // namespace

TEST(UnifiedPasteMenu, ExactlyOnePasteEntryRunningTheCallersPaste) {
    PasteMenuFixture f;
    QAction* cut = f.make("edit-cut");
    QAction* copy = f.make("edit-copy");
    QAction* paste = f.make("edit-paste");
    QAction* paste2 = f.make("edit-paste");
    QAction* all = f.make("select-all");
    QAction* unified = f.make("edit-paste");
    struct Case {
        QList<QAction*> defaults;
        bool offer;
        QStringList expected;
    };
    const Case cases[] = {
        {{cut, copy, paste, all}, false, {"edit-cut", "edit-copy", "UNIFIED", "select-all"}},
        {{copy, all}, true, {"UNIFIED", "edit-copy", "select-all"}},
        {{copy, all}, false, {"edit-copy", "select-all"}},
        {{paste, copy, paste2}, false, {"UNIFIED", "edit-copy"}},
        {{}, true, {"UNIFIED"}},
        {{}, false, {}},
    };
    for (const auto& c : cases) {
        const QList<QAction*> given = c.defaults;
        EXPECT_EQ(f.names(unified_paste_menu::unifiedPasteMenuItems(given, c.offer, unified), unified), c.expected);
        EXPECT_EQ(given, c.defaults);
    }
}

TEST(UnifiedPasteMenu, RewritesALineEditsOwnMenu) {
    QLineEdit edit;
    std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    int pasted = 0;
    unified_paste_menu::applyToMenu(*menu, true, [&pasted] { ++pasted; });
    QList<QAction*> pastes;
    for (QAction* a : menu->actions()) {
        if (unified_paste_menu::entryTypeOf(a) == unified_paste_menu::EntryType::paste) pastes << a;
    }
    ASSERT_EQ(pastes.size(), 1);
    // The toolkit disables its paste on an empty clipboard; ours stays offered.
    EXPECT_TRUE(pastes[0]->isEnabled());
    pastes[0]->trigger();
    EXPECT_EQ(pasted, 1);
}
