/*
 * Decides at start, before any window exists, whether this process prints text and ends, hands its
 * paths to a running instance, or runs its own window and perhaps serves later starts.
 * DecideStartup parses the arguments, finds the channel and calls ClaimOrHandOver.
 * ServeLaterStarts takes the listening descriptor from that decision and attaches a server to a
 * window.
 */
#include "instance/singleinstance.h"

#include "documents/filenames.h"
#include "instance/commandline.h"
#include "instance/instancechannel.h"
#include "instance/instanceserver.h"

#include <QApplication>
#include <QDir>
#include <cstdio>

namespace tavolin {

namespace {

// Flushing right away makes the text appear before the process goes on or ends.
void print(std::FILE* stream, const QString& text) {
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    std::fflush(stream);
}

} // namespace

StartupDecision DecideStartup(int argc, char** argv) {
    QStringList arguments;
    // Starts at 1, since ParseCommandLine expects only the arguments after the program's name.
    for (int i = 1; i < argc; ++i)
        arguments << DecodeFileName(QByteArray(argv[i]));
    const CommandLine line = ParseCommandLine(arguments, QDir::currentPath());
    StartupDecision decision;
    switch (line.action) {
    case CommandLine::Action::ShowHelp:
        print(stdout, UsageText());
        decision.exitCode = 0;
        return decision;
    case CommandLine::Action::ShowVersion:
        print(stdout, VersionText());
        decision.exitCode = 0;
        return decision;
    case CommandLine::Action::Open:
        break;
    }
    decision.paths = line.paths;
    const ChannelLookup lookup = FindInstanceChannel();
    // Without a private folder the start runs alone with all its paths, neither serving nor
    // handing over.
    if (!lookup.channel) {
        print(stderr, QStringLiteral("tavolin: runs on its own: %1\n").arg(lookup.problem));
        return decision;
    }
    const InstanceRole role = ClaimOrHandOver(*lookup.channel, line.paths);
    if (!role.note.isEmpty())
        print(stderr, QStringLiteral("tavolin: %1\n").arg(role.note));
    switch (role.kind) {
    case InstanceRole::Kind::HandedOver:
        // A start whose paths were handed over ends with exit code 0.
        decision.exitCode = 0;
        break;
    case InstanceRole::Kind::First:
        decision.listenFd = role.listenFd;
        decision.paths = role.paths;
        break;
    case InstanceRole::Kind::Alone:
        decision.paths = role.paths;
        break;
    }
    return decision;
}

void ServeLaterStarts(QObject& window, int listenFd,
                      const std::function<void(const QStringList&)>& take) {
    // A negative descriptor, as for a start that runs alone, means there is nothing to serve.
    if (listenFd < 0)
        return;
    // Parented to the window, the server is deleted with it, and requests reach take with the
    // window as the connection's context.
    auto* server = new InstanceServer(listenFd, &window);
    QObject::connect(server, &InstanceServer::requestReceived, &window, take);
    // Closing the server when the last window closes removes the socket file, so later starts do
    // not connect to an instance that is about to end.
    QObject::connect(qApp, &QGuiApplication::lastWindowClosed, server, &InstanceServer::close);
}

} // namespace tavolin
