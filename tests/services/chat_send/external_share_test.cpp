#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>

#include "lib_data/localization/korv_localization.h"
#include "models/chat_message.h"
#include "services/chat_send/external_share.h"
#include "support/task_runner.h"

namespace {

using korv::Json;

ChatMessagePtr message(const QString& text) {
    return std::make_shared<ChatMessage>(std::nullopt, text, QStringLiteral("5001"), QString(), QStringLiteral("Kim"),
                                         QStringLiteral("5"), QString(), QStringLiteral("8"));
}

TEST(ExternalShare, TextsAndLinksGoToTheClipboard) {
    struct Case {
        const char* name;
        ChatMessagePtr m;
        QString expected;
    };
    auto links = message(QStringLiteral("see these"));
    links->msglinkDatas = {Json{{"url", "https://a.example/x"}}, Json{{"url", ""}}, Json{{"url", "https://b.example/y"}}};
    auto emptyLinks = message(QStringLiteral("plain words"));
    emptyLinks->msglinkDatas = {Json{{"url", ""}}};
    auto executableOnly = message(QStringLiteral("the installer"));
    executableOnly->msgAttachmentExecuteables = {Json{{"file", "https://h/getfile?code=x.exe"}}};
    auto deleted = message(QStringLiteral("secret"));
    deleted->isDeleted = true;
    const QList<Case> cases{
        {"links", links, QStringLiteral("https://a.example/x\nhttps://b.example/y")},
        {"empty links", emptyLinks, QStringLiteral("plain words")},
        {"executable", executableOnly, QStringLiteral("the installer")},
        {"deleted", deleted, korv_localization::getLocalizedLabel(QStringLiteral("deleted_message"))},
    };
    for (const Case& c : cases) {
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        korvtest::runTask(triggerExternalShareFromChatMessage(nullptr, c.m));
        EXPECT_EQ(QGuiApplication::clipboard()->text(), c.expected) << c.name;
    }
}

TEST(ExternalShare, ThePhotoFileNameCarriesTheSenderAndTime) {
    EXPECT_EQ(externalPhotoFileName(QStringLiteral("Kim"), QStringLiteral("20260102_030405")),
              QStringLiteral("KORVANI_Kim_[20260102_030405].jpg"));
    EXPECT_EQ(externalPhotoFileName(QString(), QStringLiteral("20260102_030405")),
              QStringLiteral("KORVANI_[20260102_030405].jpg"));
    const QString decomposed = QStringLiteral("김").normalized(QString::NormalizationForm_D);
    EXPECT_EQ(externalPhotoFileName(decomposed, QStringLiteral("1")), QStringLiteral("KORVANI_김_[1].jpg"));
}

}  // namespace
