#pragma once

#include <string>

// One JSON object on a line of its own, as the bench writes its figures: text values are
// escaped, numbers written as they are.
class JsonLine
{
public:
    JsonLine &add(const std::string &key, const std::string &value);
    JsonLine &add(const std::string &key, const char *value)
    {
        return add(key, std::string(value));
    }
    JsonLine &add(const std::string &key, double value);
    std::string str() const { return m_text + "}\n"; }

private:
    void key(const std::string &name);

    std::string m_text = "{";
};
