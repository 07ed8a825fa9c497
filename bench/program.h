#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// A program the bench drivers measure: the title its window has, and how to start it.
struct Program
{
    std::string title;
    std::vector<std::string> command;

    // Reads one "-- TITLE COMMAND..." group of the command line, starting at argv[i] ("--"),
    // and leaves i on its last word. False when there is no such group there.
    static bool take(int argc, char **argv, int &i, std::vector<Program> &programs);
};

// Starts a command on the driver's own $DISPLAY. It ends with the driver, whatever ends the
// driver.
pid_t spawn(const std::vector<std::string> &command);

// Asks a started program to end and waits until it has.
void end(pid_t pid);
