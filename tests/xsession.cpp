/*
 * Runs programs and X tools in the session's environment and finds windows through wmctrl's client
 * list. launch keeps each started process for the destructor, which ends them newest first before
 * stopping m_x. run starts a tool, waits no longer than the run's deadline allows, kills and fails
 * a tool that hangs, and returns its standard output. windowsOf and windowWithTitle both filter a
 * fresh wmctrl -lp listing by pid; grab, click and key reach a window by its id.
 */
#include "xsession.h"

#include "endtoend.h"

#include <QTest>

using namespace Qt::StringLiterals;

XSession::~XSession()
{
    // Programs first, the display last.
    for (auto it = m_processes.rbegin(); it != m_processes.rend(); ++it)
        endProcess(**it);
    m_x.stop();
}

QProcess *XSession::launch(const QString &program, const QStringList &arguments,
                           const QProcessEnvironment &env)
{
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(env.isEmpty() ? environment() : env);
    process->start(program, arguments);
    // upTo caps the 30 s at what is left before the run's deadline.
    process->waitForStarted(upTo(30000));
    m_processes.push_back(std::move(process));
    return m_processes.back().get();
}

QByteArray XSession::run(const QString &tool, const QStringList &arguments, int *exitCode,
                         int timeoutMs)
{
    QProcess process;
    process.setProcessEnvironment(environment());
    process.start(tool, arguments);
    // -1 stands until a normal exit, so a tool that never started or was killed reports -1.
    if (exitCode)
        *exitCode = -1;
    if (!process.waitForStarted(upTo(30000))) {
        // qFail records the failure without leaving the caller, which goes on with an empty
        // result.
        QTest::qFail(qPrintable(u"%1 did not start: %2"_s.arg(tool, process.errorString())),
                     __FILE__, __LINE__);
        return {};
    }
    // A timeoutMs of 10000 with 4000 ms left before the deadline allows 4000, and the failure
    // message says that was all that was left.
    const int allowed = upTo(timeoutMs);
    if (!process.waitForFinished(allowed)) {
        // A tool that hangs (xdotool waiting for a window that never comes) must not hang
        // the test with it.
        process.kill();
        // Waits for the killed tool to end before the report is built.
        process.waitForFinished();
        QTest::qFail(qPrintable(u"%1 %2 did not end within %3 ms%4 and was killed; %5"_s.arg(
                             tool, arguments.join(u' '), QString::number(allowed),
                             allowed < timeoutMs ? u", all that was left before the deadline"_s
                                                 : QString(),
                             diagnostics())),
                     __FILE__, __LINE__);
        return {};
    }
    if (exitCode)
        *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return process.readAllStandardOutput();
}

// wmctrl -lp lines read e.g. "0x01e00003  0 4242 host 設定": hex id, desktop, pid, client machine
// and title. The title is the fields from the fifth on joined with one space, so runs of spaces in
// it collapse to one; a line of four fields gives an empty title.
QList<XSession::Window> XSession::windowsWithTitles(qint64 pid)
{
    // The window manager's client list: managed, mapped windows with their process and title,
    // in one call (xdotool's --name cannot match Japanese titles).
    QList<Window> windows;
    const QString out = QString::fromUtf8(run(QStringLiteral("wmctrl"), {QStringLiteral("-lp")}));
    for (const QString &line : out.split(u'\n', Qt::SkipEmptyParts)) {
        // id desktop pid host title
        const QStringList fields = line.split(u' ', Qt::SkipEmptyParts);
        if (fields.size() >= 4 && fields.at(2).toLongLong() == pid)
            windows.append({fields.at(0), fields.mid(4).join(u' ')});
    }
    return windows;
}

// Each call runs wmctrl again.
QStringList XSession::windowsOf(qint64 pid)
{
    QStringList ids;
    for (const Window &window : windowsWithTitles(pid))
        ids.append(window.id);
    return ids;
}

QString XSession::windowWithTitle(qint64 pid, const QString &title)
{
    for (const Window &window : windowsWithTitles(pid)) {
        if (window.title == title)
            return window.id;
    }
    return {};
}

// m_x's report comes first, then each launched process; reading the error output drains it.
QString XSession::diagnostics()
{
    QString out = m_x.diagnostics();
    for (const auto &process : m_processes) {
        out += QStringLiteral("; %1 %2: %3")
                       .arg(process->program(),
                            process->state() == QProcess::Running
                                    ? QStringLiteral("running")
                                    : QStringLiteral("ended with %1").arg(process->exitCode()),
                            QString::fromLocal8Bit(process->readAllStandardError()).trimmed());
    }
    return out;
}

QImage XSession::grab(const QString &window)
{
    // import writes the window, given by id, as PNG to standard output.
    return QImage::fromData(run(QStringLiteral("import"),
                                {QStringLiteral("-window"), window, QStringLiteral("png:-")}),
                            "PNG")
            .convertToFormat(QImage::Format_RGB32);
}

void XSession::click(const QString &window, QPoint at, int button)
{
    // --window makes at relative to that window.
    run(QStringLiteral("xdotool"),
        {QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(at.x()),
         QString::number(at.y()), QStringLiteral("click"), QString::number(button)});
}

void XSession::key(const QString &window, const QStringList &keys)
{
    // Real key presses (XTEST) into the window, once the window manager has activated it.
    run(QStringLiteral("xdotool"),
        QStringList{QStringLiteral("windowactivate"), QStringLiteral("--sync"), window,
                    QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("20")}
                + keys);
}
