/*
 * Keeps scripted faults per method and hands them out one request at a time. add() parses a rule
 * and appends it to its method's list; take() consults the method's own list, then the "*" list,
 * and takeFrom() uses up the counts. Because take() changes those counts, it must be called once
 * for each request.
 */
#include "camsim/faults.h"

#include <QRegularExpression>

namespace {

const QString kAnyMethod = QStringLiteral("*");

bool readKind(const QString &kind, Fault *fault)
{
    if (kind == QLatin1String("empty")) {
        fault->kind = FaultKind::Empty;
    } else if (kind == QLatin1String("pending")) {
        fault->kind = FaultKind::Pending;
    } else if (kind == QLatin1String("reject")) {
        fault->kind = FaultKind::Reject;
    } else if (kind == QLatin1String("fail")) {
        fault->kind = FaultKind::Fail;
    } else if (kind == QLatin1String("ok")) {
        fault->kind = FaultKind::None;
    } else {
        return false;
    }
    return true;
}

} // namespace

bool FaultTable::add(const QString &spec, QString *error)
{
    // Method names hold no ":", so the first one ends the method; an error
    // message may hold more.
    const int colon = spec.indexOf(QLatin1Char(':'));
    // Without a colon, left(-1) is the whole text; the test on colon below catches that.
    const QString method = spec.left(colon).trimmed();
    QString kind = spec.mid(colon + 1).trimmed();
    if (colon <= 0 || method.isEmpty() || kind.isEmpty()) {
        *error = QStringLiteral("fault \"%1\": expected METHOD:KIND[*COUNT]").arg(spec);
        return false;
    }

    Rule rule;
    // Anchored at the end, so a "*" inside an error message is kept, but a message ending in "*2"
    // gives that up as the count.
    static const QRegularExpression countSuffix(QStringLiteral("\\*\\s*([0-9]+)$"));
    const QRegularExpressionMatch count = countSuffix.match(kind);
    if (count.hasMatch()) {
        bool ok = false;
        rule.left = count.captured(1).toInt(&ok);
        if (!ok || rule.left < 1) {
            *error = QStringLiteral("fault \"%1\": the count must be a number from 1").arg(spec);
            return false;
        }
        kind = kind.left(count.capturedStart()).trimmed();
    }

    if (kind.startsWith(QLatin1String("error="))) {
        const QString value = kind.mid(6);
        const int comma = value.indexOf(QLatin1Char(','));
        bool ok = false;
        rule.fault.kind = FaultKind::Error;
        // With no comma, left(-1) keeps the whole value, and the default message stands.
        rule.fault.code = value.left(comma).trimmed().toInt(&ok);
        if (!ok) {
            *error = QStringLiteral("fault \"%1\": error code is not a number").arg(spec);
            return false;
        }
        if (comma >= 0)
            rule.fault.message = value.mid(comma + 1);
    } else if (!readKind(kind, &rule.fault)) {
        *error = QStringLiteral("fault \"%1\": unknown kind (empty, error=CODE[,MESSAGE], pending, reject, fail, "
                                "ok; optionally *COUNT)")
                     .arg(spec);
        return false;
    }
    m_rules[method].append(rule);
    return true;
}

bool FaultTable::takeFrom(QList<Rule> &rules, std::optional<Fault> *fault)
{
    while (!rules.isEmpty()) {
        Rule &rule = rules.first();
        // A spent rule stays in the list until the next request reaches it. With "ok*1", the first
        // request takes left to 0, and the second drops the rule and goes on to the next.
        if (rule.left == 0) {
            rules.removeFirst();
            continue;
        }
        if (rule.left != kEvery)
            --rule.left;
        *fault = rule.fault.kind == FaultKind::None ? std::nullopt : std::optional<Fault>(rule.fault);
        // True even for an "ok" rule, so that take() stops there and a "*" rule cannot fault the
        // request.
        return true;
    }
    return false;
}

std::optional<Fault> FaultTable::take(const QString &method)
{
    std::optional<Fault> fault;
    for (const QString &key : {method, kAnyMethod}) {
        auto it = m_rules.find(key);
        if (it != m_rules.end() && takeFrom(*it, &fault))
            return fault;
    }
    return std::nullopt;
}
