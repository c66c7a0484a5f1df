// Reading JSON text that comes from outside the program (a camera's replies,
// a client's requests).
//
// The toolkit's parser loses memory on an object that names one key twice
// when the first value is a non-empty array, so text that repeats a key in
// any object is refused before it reaches the parser. Header only, so the
// simulated camera can use it without the shared framework.
#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSet>
#include <QString>
#include <QVector>

namespace json_text {

// The text of a JSON string token (quotes included) as a string.
inline QString decodeKey(const QByteArray &token)
{
    if (!token.contains('\\'))
        return QString::fromUtf8(token.mid(1, token.size() - 2));
    // An array holding one string: nothing the parser can lose memory on.
    return QJsonDocument::fromJson('[' + token + ']').array().at(0).toString();
}

// True when some object of the text names a key twice. Scans until the text
// stops looking like JSON; what follows is left to the parser.
inline bool hasRepeatedKey(const QByteArray &text)
{
    struct Frame {
        bool object;
        bool expectKey;
        QSet<QString> keys;
    };
    constexpr int kMaxDepth = 1024;   // deeper than the parser takes
    QVector<Frame> stack;
    for (int i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        if (c == '{' || c == '[') {
            if (stack.size() >= kMaxDepth)
                return false;
            stack.append(Frame{c == '{', c == '{', {}});
        } else if (c == '}' || c == ']') {
            if (stack.isEmpty())
                return false;
            stack.removeLast();
        } else if (c == ',') {
            if (!stack.isEmpty() && stack.last().object)
                stack.last().expectKey = true;
        } else if (c == '"') {
            int end = i + 1;
            while (end < text.size() && text.at(end) != '"')
                end += text.at(end) == '\\' ? 2 : 1;
            if (end >= text.size())
                return false;
            if (!stack.isEmpty() && stack.last().object && stack.last().expectKey) {
                Frame &top = stack.last();
                top.expectKey = false;
                const QString key = decodeKey(text.mid(i, end - i + 1));
                if (top.keys.contains(key))
                    return true;
                top.keys.insert(key);
            }
            i = end;
        }
    }
    return false;
}

// QJsonDocument::fromJson, refusing text that repeats a key (reported as an
// illegal value at offset 0).
inline QJsonDocument parse(const QByteArray &text, QJsonParseError *error = nullptr)
{
    if (hasRepeatedKey(text)) {
        if (error) {
            error->error = QJsonParseError::IllegalValue;
            error->offset = 0;
        }
        return QJsonDocument();
    }
    return QJsonDocument::fromJson(text, error);
}

} // namespace json_text
