// A private PulseAudio server with a null sink ("nullsink") that stands in for
// the speakers; a test records what reaches it from "nullsink.monitor". The
// server listens on a socket in the test's own folder, and PULSE_SERVER points
// this process and the programs it starts at it. Every wait is bounded.
#pragma once

#include <QProcess>
#include <QString>

class PulseSink {
public:
    ~PulseSink() { stop(); }

    // True when pulseaudio and parec are installed.
    static bool available();

    // Starts the server (the sink at `rate` samples a second); true once it answers.
    bool start(int rate = 48000);
    // SIGTERM, bounded wait, then SIGKILL.
    void stop();

private:
    QProcess m_server;
};
