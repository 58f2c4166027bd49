// The command line: "--help" and "--version", "--" to end the options, and every
// other argument a path to open.
#pragma once

#include <QString>
#include <QStringList>

namespace tavolin {

struct CommandLine {
    enum class Action { Open, ShowHelp, ShowVersion };
    Action action = Action::Open;
    // Absolute paths, in the order given; empty arguments are left out.
    QStringList paths;
};

// Reads the arguments that follow the program's name. Relative paths are made
// absolute against `workingFolder`, so they mean what they meant where they were typed
// even when another, already running instance opens them.
CommandLine ParseCommandLine(const QStringList& arguments, const QString& workingFolder);

// The texts printed for "--help" and "--version" (each ends with a line break).
QString UsageText();
QString VersionText();

} // namespace tavolin
