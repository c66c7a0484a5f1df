// Fault injection for the simulated camera: `--fault METHOD:KIND`.
#pragma once

#include <QHash>
#include <QString>
#include <optional>

enum class FaultKind {
    Empty,     // a zero-length reply
    Error,     // an error reply with the given code
    Pending,   // the reply never becomes ready
    Reject,    // the extension unit rejects the request frame (status 0x02)
    Fail       // the extension unit fails to produce the reply (status 0x08)
};

struct Fault {
    FaultKind kind = FaultKind::Empty;
    int code = 0;
};

class FaultTable {
public:
    // Adds one "METHOD:KIND" rule; false with *error set when it can't be read.
    bool add(const QString &spec, QString *error);
    std::optional<Fault> find(const QString &method) const;
    bool isEmpty() const { return m_faults.isEmpty(); }

private:
    QHash<QString, Fault> m_faults;
};
