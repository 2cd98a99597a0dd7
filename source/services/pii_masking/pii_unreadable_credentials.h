#pragma once
// Passwords and secrets nobody announced with a keyword, found by how random
// they look and scored up by what stands around them (an ID beside them, a
// password or account word nearby, a table layout), with the IDs that go with
// them; and the user and password written into a URL before its host.
#include <utility>

#include <QList>
#include <QString>
#include <QStringList>

#include "services/pii_masking/pii_line_tokens.h"

struct UnreadableHit {
    QString value;
    qsizetype start = 0;
    qsizetype end = 0;
    QString type;  // "PASSWORD" or "ID"
    int score = 0;
    QStringList reasons;
};

// `claimed`: spans the caller already holds at 50 or more; read only.
QList<UnreadableHit> detectUnreadableCredentials(const QString& text, const QList<std::pair<qsizetype, qsizetype>>& claimed);

namespace pii_unreadable {
QList<pii_line_tokens::Tok> subCandidates(const pii_line_tokens::Tok& tok);
}  // namespace pii_unreadable
