#pragma once
// Lets the loopback server stand in for any outside site over plain HTTP:
// while an OutsideHostsProxy lives, every http request of this process to a
// non-loopback host goes to the server as a forward proxy. The server routes
// it by path; the Host header names the site that was asked for. https and
// loopback requests go directly as before.
namespace korvtest {

class LoopbackServer;

class OutsideHostsProxy {
public:
    explicit OutsideHostsProxy(const LoopbackServer& server);
    ~OutsideHostsProxy();
    OutsideHostsProxy(const OutsideHostsProxy&) = delete;
    OutsideHostsProxy& operator=(const OutsideHostsProxy&) = delete;
};

}  // namespace korvtest
