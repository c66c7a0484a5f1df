// Fault injection for the simulated camera: `--fault METHOD:KIND[*COUNT]`.
//
// METHOD is a method name, or "*" for any method. KIND is one of empty,
// error=CODE[,MESSAGE], pending, reject, fail, or ok (answer normally). With
// *COUNT the rule covers only the next COUNT requests of that method and is
// then used up; without it the rule covers every request from then on. Rules
// for the same method apply in the order given, so "getFlip:ok*1" followed by
// "getFlip:empty*2" answers the first "getFlip", drops the next two and
// answers the rest. A method's own rules come before the "*" rules.
#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <optional>

enum class FaultKind {
    Empty,     // a zero-length reply
    Error,     // an error reply with the given code and message
    Pending,   // the reply never becomes ready
    Reject,    // the extension unit rejects the request frame (status 0x02)
    Fail,      // the extension unit fails to produce the reply (status 0x08)
    None       // the camera answers as usual
};

struct Fault {
    FaultKind kind = FaultKind::Empty;
    int code = 0;
    QString message = QStringLiteral("Camera error");
};

class FaultTable {
public:
    static constexpr int kEvery = -1;   // a rule without *COUNT

    // Adds one "METHOD:KIND[*COUNT]" rule after the others; false with *error
    // set when it can't be read.
    bool add(const QString &spec, QString *error);
    // The fault for the next request of `method`, using up one request of a
    // counted rule; nothing when the request is to be answered as usual.
    std::optional<Fault> take(const QString &method);
    bool isEmpty() const { return m_rules.isEmpty(); }

private:
    struct Rule {
        Fault fault;
        int left = kEvery;   // requests the rule still covers
    };
    // Takes from the first live rule of `rules`; false when none is left.
    static bool takeFrom(QList<Rule> &rules, std::optional<Fault> *fault);

    QHash<QString, QList<Rule>> m_rules;
};
