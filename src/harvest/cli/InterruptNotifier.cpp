/*
 * Carries a signal into the event loop through a socket pair: the handler writes one byte, the
 * notifier sees the other end readable, and onReadable() takes the byte and emits interrupted().
 * The pair is global because a signal handler receives no object, so one instance at a time may
 * exist.
 */
#include "harvest/cli/InterruptNotifier.h"

#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace kestrine {

namespace {

int g_pipe[2] = {-1, -1};

void OnSignal(int)
{
    // Only calls that are allowed inside a signal handler may stand here; emitting a Qt signal is
    // not one.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    const char byte = 1;
    [[maybe_unused]] ssize_t written = ::write(g_pipe[0], &byte, 1);
}

} // namespace

InterruptNotifier::InterruptNotifier(QObject* parent) : QObject(parent)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_pipe) != 0)
        return;
    notifier_ = new QSocketNotifier(g_pipe[1], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &InterruptNotifier::onReadable);
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
}

InterruptNotifier::~InterruptNotifier()
{
    // The handlers go first, so that no late signal writes to a closed descriptor.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    if (g_pipe[0] >= 0) {
        ::close(g_pipe[0]);
        ::close(g_pipe[1]);
        g_pipe[0] = g_pipe[1] = -1;
    }
}

void InterruptNotifier::onReadable()
{
    char byte;
    [[maybe_unused]] ssize_t got = ::read(g_pipe[1], &byte, 1);
    emit interrupted();
}

} // namespace kestrine
