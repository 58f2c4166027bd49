// The channel between starts of Tavolin by the same user: a local socket in a folder
// only that user can enter, and a lock file beside it so that two starts at the same
// moment agree on which of them serves. These calls block with timeouts and need no
// event loop, so a start that only hands its paths over never opens a display.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <sys/types.h>

namespace tavolin {

struct InstanceChannel {
    QString folder;
    QString socketPath;
    QString lockPath;
};

// Where the runtime folder is looked for: `xdgRuntimeDir` (as in XDG_RUNTIME_DIR) is
// used when it is an absolute path to a folder that belongs to `uid` and that nobody
// else may enter; otherwise a folder "tavolin-<uid>" in `tempFolder` is created with
// mode 0700 (or an existing one of the user is made private).
struct RuntimeFolderQuery {
    QString xdgRuntimeDir;
    QString tempFolder;
    uid_t uid = 0;
};

// The channel, or the reason there is no private folder for it.
struct ChannelLookup {
    std::optional<InstanceChannel> channel;
    QString problem;
};
ChannelLookup FindInstanceChannel(const RuntimeFolderQuery& query);
// The same for the calling user and the process's environment.
ChannelLookup FindInstanceChannel();

// How long a start waits for each step, in milliseconds.
struct InstanceTimeouts {
    int lock = 5000;    // for the lock held by another start that is deciding
    int connect = 2000; // for a server whose queue of new connections is full
    int answer = 10000; // for the acknowledgement of each request
};

// What a start became.
struct InstanceRole {
    enum class Kind {
        HandedOver, // a running instance took the paths; this start ends
        First,      // this start serves: `listenFd` is its bound, listening socket
        Alone,      // no usable channel: this start runs on its own, without serving
    };
    Kind kind = Kind::Alone;
    int listenFd = -1;
    // The paths this start opens itself (all of them unless handed over).
    QStringList paths;
    QString note; // why a start runs alone, or paths too long to hand over
};

// Hands the paths (absolute; an empty list asks to raise the window) to the user's
// running instance, or makes this start the one that serves when none runs. A socket
// left behind by a crash is replaced; a socket that belongs to another user is never
// written to.
InstanceRole ClaimOrHandOver(const InstanceChannel& channel, const QStringList& paths,
                             const InstanceTimeouts& timeouts = {});

// The user id of the peer of a connected local socket, if the system tells it.
std::optional<uid_t> PeerUid(int socketFd);

} // namespace tavolin
