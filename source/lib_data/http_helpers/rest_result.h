#pragma once
// How a REST request ended, carried beside its value. A caller that
// overwrites or deletes local data on an answer branches on the status: only
// an ok answer (an empty list included) may change what the device holds; any
// other outcome leaves it as it was. Display callers may read the value alone,
// which is the route's neutral value unless the status is ok.
#include <exception>
#include <utility>

#include <QString>

namespace korv::rest {

struct Answer;

enum class Outcome : unsigned char {
    ok,         // 200 and a body of the shape the route reads
    notSent,    // the route sent nothing (nobody signed in, an unusable code)
    noNetwork,  // no answer: the connection could not be opened, or it broke
    timeout,    // no answer in the time allowed
    cancelled,  // taken back before an answer: dropped from the queue, cut at a deadline
    refused,    // the server answered another status, or said it did not do it
    badBody,    // a 200 whose body is not what the route reads
};

class Status {
public:
    // Nothing was sent: a default status never passes for an answer.
    Status() = default;
    Status(Outcome outcome, int http, bool offline = false) : _outcome(outcome), _http(http), _offline(offline) {}

    static Status ok(int http = 200) { return Status(Outcome::ok, http); }
    static Status refused(int http) { return Status(Outcome::refused, http); }
    static Status badBody(int http = 200) { return Status(Outcome::badBody, http); }

    Outcome outcome() const { return _outcome; }
    bool isOk() const { return _outcome == Outcome::ok; }
    // The status the answer carried: the server's, or for a failure of the
    // transport the synthetic one its log shows (408, 503, 500); 0 when
    // nothing was sent.
    int http() const { return _http; }
    // The transport found the device without a network (a narrower mark
    // than noNetwork, which also covers a refused or broken connection).
    bool offline() const { return _offline; }
    // "ok", "refused 500", "no network", "time-out", ... for log lines.
    QString text() const;

    bool operator==(const Status&) const = default;

private:
    Outcome _outcome = Outcome::notSent;
    int _http = 0;
    bool _offline = false;
};

// The status of an exchange's answer: 200 is ok (the route still checks the
// body), a synthetic answer of the request client is the transport failure it
// stands for, any other status a refusal.
Status statusOf(const Answer& answer);
// The status of an error raised by an exchange or while reading its answer:
// the transport's time-outs, cancellations and network failures; anything
// else (malformed JSON, a value of the wrong kind) is a bad body.
Status statusOf(const std::exception_ptr& error);

template <class T>
struct Result {
    Status status;
    T value{};

    bool ok() const { return status.isOk(); }

    static Result success(T value, int http = 200) {
        Result r;
        r.status = Status::ok(http);
        r.value = std::move(value);
        return r;
    }
    static Result failure(Status status) {
        Result r;
        r.status = status;
        return r;
    }
};

}  // namespace korv::rest
