/*
 * Turns command-line arguments into an action and a list of absolute, cleaned file paths resolved
 * against the working folder. --help and --version end parsing at once, and -- stops options from
 * being recognised.
 */
#include "instance/commandline.h"

#include <QDir>

namespace tavolin {

CommandLine ParseCommandLine(const QStringList& arguments, const QString& workingFolder) {
    CommandLine result;
    const QDir here(workingFolder);
    bool optionsEnded = false;
    for (const QString& arg : arguments) {
        if (!optionsEnded) {
            if (arg == QLatin1String("--")) {
                optionsEnded = true;
                continue;
            }
            // The first --help or --version wins and drops any paths gathered so far: "a.txt
            // --version" gives ShowVersion with no paths.
            if (arg == QLatin1String("--help"))
                return {CommandLine::Action::ShowHelp, {}};
            if (arg == QLatin1String("--version"))
                return {CommandLine::Action::ShowVersion, {}};
        }
        // Empty arguments are skipped, even after "--".
        if (arg.isEmpty())
            continue;
        // Any other argument is a path, including one that starts with a dash: in /work/sub,
        // "../x/./f.txt" becomes /work/x/f.txt.
        result.paths << QDir::cleanPath(here.absoluteFilePath(arg));
    }
    return result;
}

QString UsageText() {
    return QStringLiteral(
        "Usage: tavolin [FILE]...\n"
        "Opens each FILE in a tab of the Tavolin window. When Tavolin is already\n"
        "running, the files open in its window and this start ends.\n"
        "\n"
        "  --help     show this help and end\n"
        "  --version  show the version and end\n"
        "  --         every argument after this one is a file, even one that\n"
        "             starts with '-'\n");
}

QString VersionText() {
    return QStringLiteral("Tavolin 1.1\n");
}

} // namespace tavolin
