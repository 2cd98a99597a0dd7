#pragma once
// Collects the console lines of the debug log areas it switches on while it
// lives.
#include <initializer_list>

#include <QString>
#include <QStringList>

#include "common/debug_log.h"

namespace korvtest {

class LogCapture {
public:
    explicit LogCapture(std::initializer_list<DebugArea> areas = {DebugArea::PRINT}) : _areas(areas) {
        for (DebugArea a : _areas) setDebugAreaFlag(a, true);
        setDebugConsoleSink([this](const QString& line) { lines << line; });
    }
    ~LogCapture() {
        setDebugConsoleSink({});
        for (DebugArea a : _areas) setDebugAreaFlag(a, false);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    int count(const QString& text) const {
        int n = 0;
        for (const QString& line : lines) n += line.contains(text) ? 1 : 0;
        return n;
    }
    bool has(const QString& text) const { return count(text) > 0; }
    QStringList matching(const QString& text) const {
        QStringList out;
        for (const QString& line : lines) {
            if (line.contains(text)) out << line;
        }
        return out;
    }
    void clear() { lines.clear(); }

    QStringList lines;

private:
    QList<DebugArea> _areas;
};

}  // namespace korvtest
