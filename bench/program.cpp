/*
 * Reads program groups from the command line, and starts and stops those programs as child
 * processes that die with the process that started them.
 */
#include "program.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

bool Program::take(int argc, char **argv, int &i, std::vector<Program> &programs)
{
    if (std::string(argv[i]) != "--" || i + 1 >= argc)
        return false;
    Program program;
    program.title = argv[++i];
    while (i + 1 < argc && std::string(argv[i + 1]) != "--")
        program.command.push_back(argv[++i]);
    if (program.command.empty())
        return false;
    programs.push_back(program);
    return true;
}

pid_t spawn(const std::vector<std::string> &command)
{
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        // The child gets SIGTERM when its parent dies; if the parent died before this call,
        // getppid differs and the child leaves at once.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent)
            _exit(1);
        std::vector<char *> argv;
        for (const std::string &arg : command)
            argv.push_back(const_cast<char *>(arg.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

void end(pid_t pid)
{
    // Covers the 0 of a caller that started nothing and the -1 of a failed fork.
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}
