#include <QDateTime>

#include <stdexcept>

// Preloaded into the program by the end-to-end test, and built for nothing else: every reading
// of the local date and time fails, so the clock window's load fails at start-up (on its date
// text).
QDateTime QDateTime::currentDateTime()
{
    throw std::runtime_error("the clock cannot be read");
}
