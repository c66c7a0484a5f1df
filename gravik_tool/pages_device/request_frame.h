// The USB link carries one request text of at most 254 bytes per exchange; a
// longer text would never be answered. The device pages check a request whose
// parameters come from typing or from the camera before sending it.
#pragma once

#include "common/jsonrpc_request.h"

inline constexpr int kMaxRequestTextBytes = 254;

// Whether the request text the page framework builds for `method` with
// `params` and the page's next id (after `lastId`) fits one exchange.
inline bool requestFitsFrame(const QString &method, const QJsonValue &params, int lastId)
{
    return jsonRpcRequestText(nextRequestId(lastId), method, params).size() <= kMaxRequestTextBytes;
}
