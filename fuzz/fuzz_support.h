// Small pieces shared by the fuzz targets: reading an input as bytes and
// lines, a check that stops on a broken promise, and the one application
// object a target's process needs.
#pragma once

#include <QByteArray>
#include <QList>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace fuzz {

// Reads an input front to back; past its end every byte reads as zero.
class Input {
public:
    Input(const uint8_t *data, size_t size) : m_data(data), m_left(size) {}

    bool atEnd() const { return m_left == 0; }
    uint8_t byte()
    {
        if (m_left == 0)
            return 0;
        --m_left;
        return *m_data++;
    }
    // Up to n bytes (fewer at the end).
    QByteArray bytes(size_t n)
    {
        const size_t take = n < m_left ? n : m_left;
        const QByteArray out(reinterpret_cast<const char *>(m_data), int(take));
        m_data += take;
        m_left -= take;
        return out;
    }
    QByteArray rest() { return bytes(m_left); }

private:
    const uint8_t *m_data;
    size_t m_left;
};

// The records of a line-oriented input, at most `limit` of them.
inline QList<QByteArray> lines(const QByteArray &text, int limit)
{
    QList<QByteArray> out = text.split('\n');
    while (out.size() > limit)
        out.removeLast();
    return out;
}

// A promise of the code under test that the input broke: report and abort,
// so that the fuzzer keeps the input.
inline void check(bool holds, const char *what)
{
    if (holds)
        return;
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

// Creates the process's application object once (a windowed one when asked),
// on the offscreen platform, with a private settings name.
void ensureApplication(bool windowed);

} // namespace fuzz
