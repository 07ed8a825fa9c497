#include <QDateTime>

#include <stdexcept>

// Preloaded into the program by the end-to-end test, and built for nothing else: every reading
// of the system clock fails, so the clock window's load fails at start-up.
QDateTime QDateTime::currentDateTime()
{
    throw std::runtime_error("the clock cannot be read");
}
