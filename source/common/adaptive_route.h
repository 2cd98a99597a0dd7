#pragma once
// A page route that shows and hides its page without transition animation.
#include <chrono>
#include <functional>

class QWidget;

template <class T = void>
struct KorvPageRoute {
    using Result = T;
    std::function<QWidget*()> builder;
    std::chrono::milliseconds transitionDuration{0};
    std::chrono::milliseconds reverseTransitionDuration{0};
    bool fullscreenDialog = false;
};

template <class T = void>
KorvPageRoute<T> adaptivePageRoute(std::function<QWidget*()> builder,
                                   bool fullscreenDialog = false) {
    return KorvPageRoute<T>{std::move(builder), std::chrono::milliseconds(0),
                            std::chrono::milliseconds(0), fullscreenDialog};
}
