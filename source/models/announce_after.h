#pragma once
// Awaits a request, then runs an announcement whatever the outcome (answer,
// neutral value or exception); an exception of the request reaches the caller
// after the announcement.
#include <exception>
#include <optional>
#include <utility>

#include <qcoro/qcorotask.h>

namespace korv_models {

template <class T, class Announce>
QCoro::Task<T> announceAfter(QCoro::Task<T> request, Announce announce) {
    std::exception_ptr failure;
    std::optional<T> result;
    try {
        result.emplace(co_await std::move(request));
    } catch (...) {
        failure = std::current_exception();
    }
    announce();
    if (failure) std::rethrow_exception(failure);
    co_return std::move(*result);
}

}  // namespace korv_models
