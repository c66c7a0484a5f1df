// A pass-through for the camera's RTSP door that lets two clients ask for the
// stream at the same moment: the connections it holds wait after their first
// request until each of them has sent one, then all go on together, and that
// moment is the one both are timed from. Pictures travel over UDP straight from
// the camera; only the requests and replies pass here.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace bench {

class RtspGate {
public:
    RtspGate() = default;
    ~RtspGate();
    RtspGate(const RtspGate &) = delete;
    RtspGate &operator=(const RtspGate &) = delete;

    // Listens on address:port (0: a free port) and forwards each connection to the door at address:doorPort,
    // connecting from address, so that the camera sends the pictures to the same host as without the gate.
    bool listen(const std::string &address, uint16_t port, uint16_t doorPort);
    uint16_t port() const { return m_port; }

    // The next `clients` connections are held.
    void hold(int clients);
    // CLOCK_MONOTONIC seconds when the held connections went on, waiting at most timeoutMs; -1: they did not.
    double released(int timeoutMs);

private:
    struct Link {
        int client = -1;
        int door = -1;          // -1 while held
        std::string asked;      // what the client sent while held
    };
    void loop();
    bool connectDoor(Link &link);
    void releaseHeld();
    void closeLink(std::size_t index);

    std::string m_address;
    uint16_t m_port = 0;
    uint16_t m_doorPort = 0;
    int m_listener = -1;
    int m_wake[2] = {-1, -1};
    std::thread m_thread;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_stop = false;
    int m_toHold = 0;           // connections still to be held
    double m_releasedAt = -1;

    std::vector<Link> m_links;  // loop thread only
};

} // namespace bench
