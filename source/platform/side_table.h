#pragma once
// Per-object values that live and die with their object, each under the name
// of its table. Requests and responses carry their per-request options this
// way, never in headers.
#include <any>
#include <cstring>
#include <utility>
#include <vector>

namespace korv {

class SideTable {
public:
    template <class T>
    T* get(const char* table) {
        for (auto& [name, value] : _entries) {
            if (std::strcmp(name, table) == 0) return std::any_cast<T>(&value);
        }
        return nullptr;
    }
    template <class T>
    const T* get(const char* table) const {
        return const_cast<SideTable*>(this)->get<T>(table);
    }
    template <class T>
    void set(const char* table, T value) {
        for (auto& [name, v] : _entries) {
            if (std::strcmp(name, table) == 0) {
                v = std::move(value);
                return;
            }
        }
        _entries.emplace_back(table, std::any(std::move(value)));
    }
    void remove(const char* table) {
        for (auto it = _entries.begin(); it != _entries.end(); ++it) {
            if (std::strcmp(it->first, table) == 0) {
                _entries.erase(it);
                return;
            }
        }
    }

private:
    std::vector<std::pair<const char*, std::any>> _entries;
};

}  // namespace korv
