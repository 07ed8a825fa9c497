#pragma once

#include "desktop.h"

#include <QProcess>

// The virtual seat program (virtualseat.c) on a compositor of the test's own: it keeps its
// devices attached while it runs and answers each command once the compositor has taken it.
// Every failure fails the test.
class SeatClient
{
public:
    // Starts it on env's compositor and waits until its devices are there.
    void start(const QProcessEnvironment &env);
    void stop();
    // One command (see virtualseat.c), answered.
    void command(const QByteArray &command);
    void keys(const QList<Chord> &chords);

private:
    QProcess m_process;
};
