#pragma once
// Lets the loopback server stand in for any outside site over plain HTTP:
// while an OutsideHostsProxy lives, every outside name resolves to a public
// documentation address (kOutsideAddress) and every http request of this
// process to a non-loopback host goes to the server as a forward proxy. The
// server routes it by path; the Host header names the site that was asked
// for. https requests to outside hosts are sent through the same proxy, which
// cannot tunnel them, so they fail at once; loopback requests go directly.
namespace korvtest {

class LoopbackServer;

class OutsideHostsProxy {
public:
    static constexpr const char* kOutsideAddress = "203.0.113.10";

    explicit OutsideHostsProxy(const LoopbackServer& server);
    ~OutsideHostsProxy();
    OutsideHostsProxy(const OutsideHostsProxy&) = delete;
    OutsideHostsProxy& operator=(const OutsideHostsProxy&) = delete;
};

}  // namespace korvtest
