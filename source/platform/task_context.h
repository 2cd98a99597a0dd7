#pragma once
// Keyed values that follow one piece of asynchronous work into everything it
// starts. Passed down explicitly (never thread-local across co_await); a child
// context adds or shadows keys without changing its parent. A value of another
// type than asked for counts as absent.
#include <any>
#include <memory>
#include <optional>
#include <string_view>

namespace korv {

class TaskContext {
public:
    TaskContext() = default;

    template <class T>
    TaskContext with(const char* key, T value) const {
        TaskContext child;
        child._node = std::make_shared<const Node>(Node{key, std::any(std::move(value)), _node});
        return child;
    }

    // Nearest value under the key, when it has type T.
    template <class T>
    std::optional<T> get(std::string_view key) const {
        for (const Node* n = _node.get(); n; n = n->parent.get()) {
            if (key == n->key) {
                if (const T* v = std::any_cast<T>(&n->value)) return *v;
                return std::nullopt;
            }
        }
        return std::nullopt;
    }

private:
    struct Node {
        const char* key;
        std::any value;
        std::shared_ptr<const Node> parent;
    };
    std::shared_ptr<const Node> _node;
};

}  // namespace korv
