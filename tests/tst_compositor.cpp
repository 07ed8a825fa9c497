#include "app/compositor.h"

#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

// The start's question to the Wayland compositor, against sockets that are no compositor.
class CompositorTest : public QObject
{
    Q_OBJECT

private slots:
    void unansweredQuestionEndsWithinASecond();
    void noCompositorIsNoAnswer();
    void handedSocketIsLeftToQt();
};

namespace {

// Runs ask with stderr going to a file, and gives what it wrote there.
template<class Ask>
QByteArray stderrOf(const QString &file, Ask &&ask)
{
    const int saved = dup(STDERR_FILENO);
    const int to = open(QFile::encodeName(file).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(to, STDERR_FILENO);
    close(to);
    ask();
    dup2(saved, STDERR_FILENO);
    close(saved);
    QFile written(file);
    return written.open(QIODevice::ReadOnly) ? written.readAll() : QByteArray();
}

} // namespace

void CompositorTest::unansweredQuestionEndsWithinASecond()
{
    // A compositor that is stopped or hung: its socket takes the connection, nobody answers.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray path = QFile::encodeName(dir.filePath(u"wayland-hung"_s));
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    QVERIFY(listener >= 0);
    const auto closeListener = qScopeGuard([listener] { close(listener); });
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    QVERIFY(size_t(path.size()) < sizeof address.sun_path);
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    QCOMPARE(bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    QCOMPARE(listen(listener, 4), 0);
    qputenv("WAYLAND_DISPLAY", path);

    bool decorates = true;
    QElapsedTimer waited;
    waited.start();
    const QByteArray said = stderrOf(dir.filePath(u"stderr"_s), [&decorates] {
        decorates = waylandCompositorDrawsTitleBars();
    });
    QVERIFY(!decorates);
    QVERIFY2(waited.elapsed() >= 1000 && waited.elapsed() < 3000,
             qPrintable(QString::number(waited.elapsed())));
    QCOMPARE(said, "varnelo: the Wayland compositor did not answer within 1000 ms\n"_ba);
}

void CompositorTest::noCompositorIsNoAnswer()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    qputenv("WAYLAND_DISPLAY", QFile::encodeName(dir.filePath(u"wayland-none"_s)));
    QElapsedTimer waited;
    waited.start();
    const QByteArray said = stderrOf(dir.filePath(u"stderr"_s),
                                     [] { QVERIFY(!waylandCompositorDrawsTitleBars()); });
    QVERIFY(waited.elapsed() < 1000);
    // Nothing to report: the start goes through X without a word, as on any X11 desktop.
    QCOMPARE(said, QByteArray());
}

void CompositorTest::handedSocketIsLeftToQt()
{
    // A compositor that started the program on a connection of its own: the question must
    // neither take that connection (libwayland would, and unset WAYLAND_SOCKET) nor send on it.
    int ends[2];
    QCOMPARE(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    const auto closeEnds = qScopeGuard([&ends] {
        close(ends[0]);
        close(ends[1]);
    });
    const QByteArray handed = QByteArray::number(ends[0]);
    qputenv("WAYLAND_SOCKET", handed);
    const auto unset = qScopeGuard([] { qunsetenv("WAYLAND_SOCKET"); });

    QVERIFY(!waylandCompositorDrawsTitleBars());
    QCOMPARE(qgetenv("WAYLAND_SOCKET"), handed);
    QVERIFY(fcntl(ends[0], F_GETFD) != -1);
    char byte;
    QCOMPARE(recv(ends[1], &byte, 1, MSG_DONTWAIT), ssize_t(-1));
    QCOMPARE(errno, EAGAIN);
}

QTEST_GUILESS_MAIN(CompositorTest)
#include "tst_compositor.moc"
