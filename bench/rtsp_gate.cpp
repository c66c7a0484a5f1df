/*
 * Relays TCP connections to a door port on the same address, and can hold a set number of them
 * until each has sent its first bytes, so that their requests go on together. listen() starts one
 * thread that runs loop(), which alone touches the links until the destructor has joined it.
 * Callers share only the hold count, the release time and the stop flag with it, under m_mutex.
 * hold() must come before the clients connect, as a connection accepted while the count is zero is
 * passed on at once; released() then gives the common starting moment.
 */
#include "bench/rtsp_gate.h"

#include "bench/bench_figures.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace bench {

namespace {

bool sendAll(int fd, const char *data, std::size_t size)
{
    while (size > 0) {
        // MSG_NOSIGNAL turns a peer that has closed into an error return instead of a SIGPIPE that
        // would end the process.
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

sockaddr_in addressOf(const std::string &address, uint16_t port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, address.c_str(), &a.sin_addr);
    return a;
}

void noDelay(int fd)
{
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

} // namespace

RtspGate::~RtspGate()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    // The byte wakes the thread from poll, which could otherwise sleep up to a second before it
    // sees m_stop.
    if (m_wake[1] >= 0) {
        const char byte = 0;
        (void)!::write(m_wake[1], &byte, 1);
    }
    if (m_thread.joinable())
        m_thread.join();
    // Needs no lock, as the thread has ended. Counting down keeps the remaining indexes valid
    // while closeLink erases.
    for (std::size_t i = m_links.size(); i-- > 0;)
        closeLink(i);
    for (int fd : {m_listener, m_wake[0], m_wake[1]})
        if (fd >= 0)
            ::close(fd);
}

bool RtspGate::listen(const std::string &address, uint16_t port, uint16_t doorPort)
{
    m_address = address;
    m_doorPort = doorPort;
    if (::pipe2(m_wake, O_CLOEXEC) != 0)
        return false;
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listener < 0)
        return false;
    const int on = 1;
    setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a = addressOf(address, port);
    socklen_t size = sizeof a;
    // With port 0 the system picks a free port, so getsockname reads back the one that m_port
    // reports.
    if (::bind(m_listener, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(m_listener, 8) != 0
        || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&a), &size) != 0)
        return false;
    m_port = ntohs(a.sin_port);
    m_thread = std::thread([this] { loop(); });
    return true;
}

void RtspGate::hold(int clients)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_toHold = clients;
    // Clears the previous run's moment, so released() can't return it for this one.
    m_releasedAt = -1;
}

double RtspGate::released(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // A timeout of 0 just reads the present state; -1 comes back while nothing has been released.
    m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_releasedAt >= 0; });
    return m_releasedAt;
}

bool RtspGate::connectDoor(Link &link)
{
    link.door = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (link.door < 0)
        return false;
    // Port 0 binds only the address: the door sees the connection come from the gate's own
    // address, on any free port.
    sockaddr_in from = addressOf(m_address, 0);
    sockaddr_in to = addressOf(m_address, m_doorPort);
    if (::bind(link.door, reinterpret_cast<sockaddr *>(&from), sizeof from) != 0
        || ::connect(link.door, reinterpret_cast<sockaddr *>(&to), sizeof to) != 0)
        return false;
    noDelay(link.door);
    return sendAll(link.door, link.asked.data(), link.asked.size());
}

// Every held connection has asked: all of them go on now.
void RtspGate::releaseHeld()
{
    // Taken before the doors are connected, so the connecting time counts for every held client
    // alike.
    const double now = monotonicSeconds();
    for (std::size_t i = m_links.size(); i-- > 0;) {
        if (m_links[i].door < 0 && !connectDoor(m_links[i]))
            closeLink(i);
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_releasedAt = now;
    m_changed.notify_all();
}

void RtspGate::closeLink(std::size_t index)
{
    for (int fd : {m_links[index].client, m_links[index].door})
        if (fd >= 0)
            ::close(fd);
    m_links.erase(m_links.begin() + std::ptrdiff_t(index));
}

void RtspGate::loop()
{
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_stop)
                return;
        }
        // Slots 0 and 1 are the wake pipe and the listener; link i has its client at 2 + 2i and
        // its door at 3 + 2i.
        std::vector<pollfd> fds{{m_wake[0], POLLIN, 0}, {m_listener, POLLIN, 0}};
        for (const Link &link : m_links) {
            fds.push_back({link.client, POLLIN, 0});
            fds.push_back({link.door, POLLIN, 0});   // a negative descriptor is left out by poll
        }
        if (::poll(fds.data(), nfds_t(fds.size()), 1000) <= 0)
            continue;
        if (fds[0].revents) {
            char drain[16];
            (void)!::read(m_wake[0], drain, sizeof drain);
        }
        if (fds[1].revents & POLLIN) {
            Link link;
            link.client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (link.client >= 0) {
                noDelay(link.client);
                bool held = false;
                {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    if (m_toHold > 0) {
                        --m_toHold;
                        held = true;
                    }
                }
                // The new link goes last, so the links already polled keep their slots in fds.
                m_links.push_back(link);
                if (!held && !connectDoor(m_links.back()))
                    closeLink(m_links.size() - 1);
            }
        }
        // Links in the order they were polled; a closed one is removed after the pass.
        std::vector<bool> closed(m_links.size(), false);
        // The bound on fds skips a link accepted in this pass: with one link polled fds has 4
        // entries, and i = 1 would need index 5.
        for (std::size_t i = 0; i < m_links.size() && 2 + 2 * i + 1 < fds.size(); ++i) {
            Link &link = m_links[i];
            char buffer[65536];
            if (fds[2 + 2 * i].revents) {
                const ssize_t n = ::recv(link.client, buffer, sizeof buffer, MSG_DONTWAIT);
                if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
                    closed[i] = true;
                else if (n > 0 && link.door < 0)
                    link.asked.append(buffer, std::size_t(n));
                else if (n > 0 && !sendAll(link.door, buffer, std::size_t(n)))
                    closed[i] = true;
            }
            if (!closed[i] && link.door >= 0 && fds[2 + 2 * i + 1].revents) {
                const ssize_t n = ::recv(link.door, buffer, sizeof buffer, MSG_DONTWAIT);
                if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)
                    || (n > 0 && !sendAll(link.client, buffer, std::size_t(n))))
                    closed[i] = true;
            }
        }
        // From the back, so an erased link doesn't shift those still to be closed.
        for (std::size_t i = closed.size(); i-- > 0;)
            if (closed[i])
                closeLink(i);
        // The held connections go on once none is still to come and each has asked.
        bool anyHeld = false, allAsked = true;
        for (const Link &link : m_links) {
            if (link.door < 0) {
                anyHeld = true;
                allAsked = allAsked && !link.asked.empty();
            }
        }
        int toHold = 0;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            toHold = m_toHold;
        }
        // After hold(2), the first client's request waits while the count is 1; the second's
        // arrival makes it 0, but its asked is still empty, so both go on only when its bytes
        // come. Released links have a door and no longer count as held.
        if (anyHeld && allAsked && toHold == 0)
            releaseHeld();
    }
}

} // namespace bench
