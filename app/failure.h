#pragma once

#include <QString>

#include <exception>

// The platform's treatment of a failure that no handler traps: one line on stderr, then,
// once control is back in the event loop, a message box captioned with the program's
// name, and the program ends with status 1.
namespace Failure {

void report(const QString &what);

// Runs the body of a handler that traps nothing. No exception leaves it: Qt's signal and
// event delivery must never see one.
template<class Body>
void untrapped(Body &&body) noexcept
{
    try {
        body();
    } catch (const std::exception &failure) {
        report(QString::fromLocal8Bit(failure.what()));
    } catch (...) {
        report(QStringLiteral("unknown failure"));
    }
}

} // namespace Failure
