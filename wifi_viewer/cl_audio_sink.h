// The sound output that the audio playback thread writes into.
#pragma once

#include <QAudioFormat>
#include <functional>
#include <memory>

class QIODevice;

// Created, used and deleted on the audio playback thread.
class ClAudioSink {
public:
    virtual ~ClAudioSink() = default;
    // Starts the output in push mode. The device receives every write; null when the output cannot be opened.
    virtual QIODevice *start() = 0;
    // Bytes the output consumes per period; paces the wait for room in a full output.
    virtual int periodBytes() const = 0;
};

using ClAudioSinkFactory = std::function<std::unique_ptr<ClAudioSink>(const QAudioFormat &format)>;

// The system's default sound output (the platform's, not Qt Multimedia's) with one second of buffer.
std::unique_ptr<ClAudioSink> createSystemAudioSink(const QAudioFormat &format);
