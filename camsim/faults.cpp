#include "camsim/faults.h"

bool FaultTable::add(const QString &spec, QString *error)
{
    const int colon = spec.lastIndexOf(QLatin1Char(':'));
    const QString method = spec.left(colon).trimmed();
    const QString kind = spec.mid(colon + 1).trimmed();
    if (colon <= 0 || method.isEmpty()) {
        *error = QStringLiteral("fault \"%1\": expected METHOD:KIND").arg(spec);
        return false;
    }

    Fault fault;
    if (kind == QLatin1String("empty")) {
        fault.kind = FaultKind::Empty;
    } else if (kind == QLatin1String("pending")) {
        fault.kind = FaultKind::Pending;
    } else if (kind == QLatin1String("reject")) {
        fault.kind = FaultKind::Reject;
    } else if (kind == QLatin1String("fail")) {
        fault.kind = FaultKind::Fail;
    } else if (kind.startsWith(QLatin1String("error="))) {
        bool ok = false;
        fault.kind = FaultKind::Error;
        fault.code = kind.mid(6).toInt(&ok);
        if (!ok) {
            *error = QStringLiteral("fault \"%1\": error code is not a number").arg(spec);
            return false;
        }
    } else {
        *error = QStringLiteral("fault \"%1\": unknown kind (empty, error=CODE, pending, reject, fail)").arg(spec);
        return false;
    }
    m_faults.insert(method, fault);
    return true;
}

std::optional<Fault> FaultTable::find(const QString &method) const
{
    auto it = m_faults.constFind(method);
    if (it == m_faults.constEnd())
        return std::nullopt;
    return *it;
}
