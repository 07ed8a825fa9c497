/*
 * Builds one JSON object as text: each add appends a comma when one is needed, the quoted key and
 * the value, and str closes the object with a brace and a newline.
 */
#include "jsonline.h"

#include <cmath>
#include <cstdio>

namespace {

std::string quoted(const std::string &text)
{
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                out += escaped;
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

} // namespace

void JsonLine::key(const std::string &name)
{
    // m_text starts as "{", so any longer text already holds a member and needs a separator.
    if (m_text.size() > 1)
        m_text += ",";
    m_text += quoted(name) + ":";
}

JsonLine &JsonLine::add(const std::string &name, const std::string &value)
{
    key(name);
    m_text += quoted(value);
    return *this;
}

JsonLine &JsonLine::add(const std::string &name, double value)
{
    key(name);
    if (!std::isfinite(value)) {
        // JSON has no infinity or NaN.
        m_text += "null";
        return *this;
    }
    char number[32];
    // %.10g keeps ten significant digits: 1.0/3 gives 0.3333333333.
    std::snprintf(number, sizeof number, "%.10g", value);
    m_text += number;
    return *this;
}
