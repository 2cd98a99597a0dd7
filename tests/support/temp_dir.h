#pragma once
#include <QDir>
#include <QString>
#include <QTemporaryDir>

namespace korvtest {

// A temporary folder removed with the object.
class TempDir {
public:
    TempDir() : _dir(QDir::tempPath() + QStringLiteral("/korvtmp-XXXXXX")) {}
    QString path() const { return _dir.path(); }
    QString file(const QString& name) const { return _dir.filePath(name); }
    bool isValid() const { return _dir.isValid(); }

private:
    QTemporaryDir _dir;
};

}  // namespace korvtest
