/*
 * Answers questions about the program's windows and sends them window-manager requests, all
 * through the X tools wmctrl, xprop, xwininfo and xdotool, each run by the runner given at
 * construction. list reads the managed windows with their pids and titles, ids keeps those of the
 * set program with a given title, and windows reads each of those in full through read,
 * clientArea, titleBar and property. Reads are tried again when a window goes midway, and a
 * failing call without ok fails the test. place and sync wait until the window manager shows the
 * effect of their request.
 */
#include "xwindows.h"

#include "endtoend.h"

#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

constexpr int Deadline = 15000;

} // namespace

QByteArray XWindows::runIn(const QProcessEnvironment &env, const QString &tool,
                           const QStringList &args, bool *ok)
{
    QProcess process;
    QProcessEnvironment toolEnv = env;
    // A fixed locale with UTF-8, because clientArea matches xwininfo's English labels and list
    // decodes wmctrl's titles as UTF-8.
    toolEnv.insert(u"LC_ALL"_s, u"C.UTF-8"_s);
    process.setProcessEnvironment(toolEnv);
    process.start(tool, args);
    // A tool still running at the deadline is killed, and the second wait reaps it so its exit
    // status and output can be read.
    if (!process.waitForFinished(upTo(Deadline)))
        process.kill();
    process.waitForFinished();
    // A killed or crashed tool counts as a failure, and so does one that exits with any code but
    // 0.
    const bool ran = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (ok)
        *ok = ran;
    else if (!ran)
        // A broken tool must not pass for an answer: no window, no property.
        QTest::qFail(qPrintable(u"%1 %2 failed: %3"_s.arg(
                             tool, args.join(u' '),
                             QString::fromLocal8Bit(process.readAllStandardError()))),
                     __FILE__, __LINE__);
    return process.readAllStandardOutput();
}

// Takes the ids after the '#' of an xprop answer, comma separated and hexadecimal: "window id #
// 0x400005, 0x600003" gives 0x400005 and 0x600003. An answer without '#' gives an empty list, and
// an id that does not parse gives 0.
QList<qulonglong> XWindows::windowsIn(const QByteArray &property)
{
    QList<qulonglong> ids;
    if (!property.contains('#'))
        return ids;
    for (const QByteArray &id : property.mid(property.indexOf('#') + 1).split(','))
        ids << id.trimmed().toULongLong(nullptr, 16);
    return ids;
}

QList<XWindows::Listed> XWindows::list()
{
    // wmctrl -lp: id desktop pid host title, one window a line. (xdotool cannot match Japanese
    // titles.) It fails when a window of the list goes while it reads them: then it is asked
    // again.
    QList<Listed> found;
    QByteArray out;
    bool ok = false;
    bool none = false;
    // In NoWindows mode, a failed wmctrl together with no ids in the root's _NET_CLIENT_LIST ends
    // the wait with an empty list. Any other failure is tried again.
    if (!waitFor([&] {
            out = run(u"wmctrl"_s, {u"-lp"_s}, &ok);
            none = !ok && m_noClientList == NoClientList::NoWindows
                    && !run(u"xprop"_s, {u"-root"_s, u"_NET_CLIENT_LIST"_s}).contains('#');
            return ok || none;
        })) {
        QTest::qFail("wmctrl -lp kept failing", __FILE__, __LINE__);
        return found;
    }
    if (none)
        return found;
    // Fields split on runs of spaces, so a title is joined back from field 4 on with single
    // spaces: "0x00c00003  0 1234 host My  Title" gives pid 1234 and title "My Title". A line of
    // only four fields gives an empty title.
    for (const QString &line : QString::fromUtf8(out).split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList fields = line.split(u' ', Qt::SkipEmptyParts);
        if (fields.size() >= 4)
            found.append({fields.at(0).toULongLong(nullptr, 16), fields.at(2).toLongLong(),
                          fields.mid(4).join(u' ')});
    }
    return found;
}

QList<qulonglong> XWindows::ids(const QString &title)
{
    QList<qulonglong> found;
    // With no program set, no window counts.
    if (!m_program)
        return found;
    for (const Listed &window : list()) {
        if (window.pid == m_program->processId() && window.title == title)
            found << window.id;
    }
    return found;
}

QRect XWindows::clientArea(qulonglong id, bool *ok)
{
    // A label missing from the output reads as 0.
    const QString info = QString::fromUtf8(run(u"xwininfo"_s, {u"-id"_s, QString::number(id)}, ok));
    auto field = [&](const QString &label) {
        const QRegularExpression re(label + u":\\s+(-?\\d+)"_s);
        return re.match(info).captured(1).toInt();
    };
    return QRect(field(u"Absolute upper-left X"_s), field(u"Absolute upper-left Y"_s),
                 field(u"Width"_s), field(u"Height"_s));
}

QByteArray XWindows::property(qulonglong id, const QString &name, bool *ok)
{
    return run(u"xprop"_s, {u"-id"_s, QString::number(id), name}, ok);
}

int XWindows::titleBar(qulonglong id, bool *ok)
{
    // _NET_FRAME_EXTENTS lists left, right, top, bottom, and the third is the title bar: "... = 1,
    // 1, 24, 1" gives 24. A property without '=' gives 0.
    const QList<QByteArray> extents
            = property(id, u"_NET_FRAME_EXTENTS"_s, ok).split('=').value(1).split(',');
    return extents.value(2).trimmed().toInt();
}

bool XWindows::read(qulonglong id, qulonglong active, const QList<qulonglong> &stacking,
                    Desktop::Window &window)
{
    bool client = false, bar = false, state = false;
    window.found = true;
    window.active = id == active;
    // -1 when the window is not in the stacking list.
    window.stacking = int(stacking.indexOf(id));
    window.client = clientArea(id, &client);
    // The frame is the client grown upward by the title bar: a client at (10, 40) of 200x100 with
    // a bar of 24 gives a frame top of 16 and a height of 124.
    window.frame = window.client.adjusted(0, -titleBar(id, &bar), 0, 0);
    const QByteArray states = property(id, u"_NET_WM_STATE"_s, &state);
    window.maximised = states.contains("_NET_WM_STATE_MAXIMIZED");
    window.minimised = states.contains("_NET_WM_STATE_HIDDEN");
    // Every question is asked even after one fails, so window holds all that could be read.
    return client && bar && state;
}

QList<Desktop::Window> XWindows::windows(const QString &title)
{
    // A window may go between the list and the questions about it, as the program closes it:
    // then the list is read again. One that stays listed and cannot be read fails the test.
    for (int attempt = 0;; ++attempt) {
        QList<Desktop::Window> found;
        const QList<qulonglong> matching = ids(title);
        if (matching.isEmpty())
            return found;
        const qulonglong active
                = windowsIn(run(u"xprop"_s, {u"-root"_s, u"_NET_ACTIVE_WINDOW"_s})).value(0);
        const QList<qulonglong> stacking
                = windowsIn(run(u"xprop"_s, {u"-root"_s, u"_NET_CLIENT_LIST_STACKING"_s}));
        bool complete = true;
        for (const qulonglong id : matching) {
            Desktop::Window window;
            // read goes first, so every matching window is read even after one has failed.
            complete = read(id, active, stacking, window) && complete;
            found << window;
        }
        if (complete)
            return found;
        // Three rounds in all (attempts 0, 1 and 2) before the test fails. A list that empties in
        // the meantime returns no windows.
        if (attempt == 2) {
            QTest::qFail(qPrintable(u"the windows titled %1 could not be read"_s.arg(title)),
                         __FILE__, __LINE__);
            return found;
        }
    }
}

Desktop::Actions XWindows::actions(const QString &title)
{
    // Only the first of the program's windows with this title is asked. When there is none, the
    // result is a value-initialised Actions.
    const qulonglong id = ids(title).value(0);
    if (!id)
        return {};
    const QByteArray allowed = property(id, u"_NET_WM_ALLOWED_ACTIONS"_s);
    // Maximise counts when either direction is allowed.
    return {allowed.contains("_NET_WM_ACTION_CLOSE"), allowed.contains("_NET_WM_ACTION_MINIMIZE"),
            allowed.contains("_NET_WM_ACTION_MAXIMIZE_HORZ")
                    || allowed.contains("_NET_WM_ACTION_MAXIMIZE_VERT"),
            allowed.contains("_NET_WM_ACTION_RESIZE")};
}

void XWindows::place(qulonglong id, const QPoint &at)
{
    run(u"xdotool"_s,
        {u"windowmove"_s, QString::number(id), QString::number(at.x()), QString::number(at.y())});
    // Accepts a client top-left up to 19 px right of and 59 px below the asked point: at (100,
    // 100), a client at (101, 124) passes.
    QVERIFY(waitFor([&] {
        const QPoint now = clientArea(id).topLeft();
        return now.x() >= at.x() && now.x() < at.x() + 20 && now.y() >= at.y()
                && now.y() < at.y() + 60;
    }));
}

void XWindows::maximise(qulonglong id)
{
    run(u"wmctrl"_s,
        {u"-i"_s, u"-r"_s, QString::number(id), u"-b"_s, u"add,maximized_vert,maximized_horz"_s});
}

void XWindows::minimise(qulonglong id)
{
    run(u"xdotool"_s, {u"windowminimize"_s, QString::number(id)});
}

void XWindows::sync()
{
    // The window manager handles its requests in order: one more, with an effect that shows,
    // the window kept above the others and then no longer, comes back after all that went
    // before.
    const qulonglong id = ids(u"Varnelo"_s).value(0);
    // Without a window titled Varnelo there is nothing to sync on, and it returns at once.
    if (!id)
        return;
    // Setting above and then removing it leaves the window as it was, and each wait shows that the
    // manager has reached that request.
    for (const bool above : {true, false}) {
        run(u"wmctrl"_s,
            {u"-i"_s, u"-r"_s, QString::number(id), u"-b"_s,
             above ? u"add,above"_s : u"remove,above"_s});
        QVERIFY(waitFor([&] {
            return property(id, u"_NET_WM_STATE"_s).contains("_NET_WM_STATE_ABOVE") == above;
        }));
    }
}
