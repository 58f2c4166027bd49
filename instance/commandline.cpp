#include "instance/commandline.h"

namespace tavolin {

QString AbsolutePath(const QString& path, const QString& workingFolder) {
    const QString joined =
        path.startsWith(QLatin1Char('/')) ? path : workingFolder + QLatin1Char('/') + path;
    // "." and empty parts name the folder they are in, so dropping them never changes
    // the file; ".." stays, because behind a symbolic link it leads elsewhere than the
    // text before it suggests. A trailing slash stays too: it asks for a folder.
    const QStringList parts = joined.split(QLatin1Char('/'));
    QStringList kept;
    for (const QString& part : parts)
        if (!part.isEmpty() && part != QLatin1String("."))
            kept << part;
    QString result = QLatin1Char('/') + kept.join(QLatin1Char('/'));
    const bool asksForFolder =
        joined.endsWith(QLatin1Char('/')) || joined.endsWith(QLatin1String("/."));
    if (asksForFolder && !result.endsWith(QLatin1Char('/')))
        result += QLatin1Char('/');
    return result;
}

CommandLine ParseCommandLine(const QStringList& arguments, const QString& workingFolder) {
    CommandLine result;
    bool optionsEnded = false;
    for (const QString& arg : arguments) {
        if (!optionsEnded) {
            if (arg == QLatin1String("--")) {
                optionsEnded = true;
                continue;
            }
            if (arg == QLatin1String("--help"))
                return {CommandLine::Action::ShowHelp, {}};
            if (arg == QLatin1String("--version"))
                return {CommandLine::Action::ShowVersion, {}};
        }
        if (arg.isEmpty())
            continue;
        result.paths << AbsolutePath(arg, workingFolder);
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
