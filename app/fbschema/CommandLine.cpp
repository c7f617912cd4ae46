/*
 * Turns the argument list into one TCommandLine in two stages. A loop reads the options in
 * whatever order they come and sets the other words aside; then the first of those words, the
 * command, decides how many databases or files must follow and which options are refused. Kind
 * lists are held back and combined at the very end, so the order of --only and --skip on the line
 * does not matter. Bad input leaves by throwing EUsage, so a caller gets no half-read value; a
 * request for help returns before the later checks. The password file is only noted while parsing,
 * and Main reads it afterwards through FetchPassword.
 */
#include "app/fbschema/CommandLine.h"

#include <algorithm>
#include <cctype>
#include <fstream>

namespace fbschema {

namespace {

// The unsigned char parameter matters: std::tolower is undefined for a negative value, which a
// byte above 127 has where char is signed.
std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Trims blanks and tabs round each item and drops the empty ones: " table, ,view," gives "table"
// and "view". Text of commas and blanks alone gives an empty list, which both callers refuse.
std::vector<std::string> SplitList(const std::string& text) {
    std::vector<std::string> items;
    size_t start = 0;
    // With <= a start equal to size() gets one more round, for empty text or after a trailing
    // comma. For "a," the second round has start 2, finds no comma, cuts an empty item that is
    // dropped, and moves start to 3, which ends the loop.
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos) comma = text.size();
        std::string item = text.substr(start, comma - start);
        // For an item of blanks alone the search gives npos and this erases all of it. On the
        // string now empty, npos + 1 on the next line wraps to 0, which erases from the start and
        // is harmless.
        item.erase(0, item.find_first_not_of(" \t"));
        item.erase(item.find_last_not_of(" \t") + 1);
        if (!item.empty()) items.push_back(item);
        start = comma + 1;
    }
    return items;
}

// The option's name is passed in only for the messages. One unknown kind refuses the whole list,
// and the message then names the kinds that are known.
dbc::TCmpObjSetType ParseKinds(const std::string& option, const std::string& text) {
    dbc::TCmpObjSetType set;
    const std::vector<std::string> items = SplitList(text);
    if (items.empty()) throw EUsage(option + " needs a list of object kinds");
    for (const std::string& item : items) {
        const auto& names = KindNames();
        // Only the item is put in lower case, so "TABLE" matches as long as the names in KindNames
        // are lower case themselves.
        const auto it = std::find(names.begin(), names.end(), Lower(item));
        if (it == names.end()) {
            std::string all;
            for (const std::string& n : names) all += (all.empty() ? "" : ", ") + n;
            throw EUsage(option + ": unknown object kind \"" + item + "\" (kinds: " + all + ")");
        }
        // A name's position is cast straight to the enum: "table" is the fifth name, so it becomes
        // the value 4. A name added or moved in KindNames without the same change in TCmpObjType
        // would select the wrong kind.
        set.Include(static_cast<dbc::TCmpObjType>(it - names.begin()));
    }
    return set;
}

}  // namespace

std::string WithoutHost(const std::string& database) {
    // A colon at index 1 is a Windows drive (C:\db.fdb); a server's name
    // has more letters than one.
    const size_t colon = database.find(':');
    // Only the first colon counts: "srv/3050:/data/a.fdb" gives "/data/a.fdb", and "srv:C:\a.fdb"
    // gives "C:\a.fdb", whose own colon is left alone. A plain path or an alias comes back
    // unchanged, and Backup relies on that: it takes a result that differs from the input as the
    // sign of a server.
    return colon != std::string::npos && colon > 1 ? database.substr(colon + 1) : database;
}

// Reads one line from the file, or from the stream given when the name is exactly "stdin"; in that
// case the file stream stays unopened. Lines after the first are ignored.
std::string FetchPassword(const std::string& file, std::istream& in) {
    std::ifstream f;
    if (file != "stdin") {
        f.open(file, std::ios::binary);
        if (!f) throw EUsage("-fetch_password: cannot read " + file);
    }
    std::istream& from = file == "stdin" ? in : f;
    std::string line;
    // The result of getline is not tested here: an empty file or a failed read leaves the line
    // empty, and the check for an empty line below reports it.
    std::getline(from, line);
    // A file saved with CR LF line ends keeps its carriage return in binary mode, and it would
    // become part of the password. Blanks are left in place, since a password may hold them.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) throw EUsage("-fetch_password: no password in " + file);
    return line;
}

// The list is built once and handed out by reference. HelpText spells out the same names by hand,
// so a new kind has to be added there as well.
const std::vector<std::string>& KindNames() {
    // Indexed by TCmpObjType.
    static const std::vector<std::string> names = {
        "domain",  "function",   "generator", "exception",  "table",      "view",        "procedure", "trigger",
        "index",   "role",       "grant",     "rolegrant",  "usergrant",  "objgrant",    "primarykey", "foreignkey",
        "unique",  "check",      "rule",      "default",    "ctrdefault", "package",     "description",
        "collation"};
    return names;
}

// When an option is repeated the last value counts, for --only and --skip too, while --include and
// --exclude add to their lists.
TCommandLine ParseCommandLine(const std::vector<std::string>& args) {
    TCommandLine cl;
    std::vector<std::string> positional;
    // An unset value means the option was not given, and Kinds then keeps its default of all
    // kinds.
    std::optional<dbc::TCmpObjSetType> only, skip;
    bool noDescriptions = false;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        std::optional<std::string> inlineValue;
        // Only words with two dashes are split, and at the first equals sign: "--password=a=b"
        // gives the value "a=b". "-user=x" stays whole, matches no option and ends as an unknown
        // one.
        if (arg.rfind("--", 0) == 0) {
            const size_t eq = arg.find('=');
            if (eq != std::string::npos) {
                inlineValue = arg.substr(eq + 1);
                arg = arg.substr(0, eq);
            }
        }
        // An inline value comes first, even an empty one as in "--user=". Otherwise the next
        // argument is taken whatever it looks like, so "-o --quiet" writes to a file named
        // "--quiet". Taking it moves i forward, so an option must call this just once, or it would
        // swallow a second argument.
        auto value = [&]() -> std::string {
            if (inlineValue) return *inlineValue;
            if (i + 1 >= args.size()) throw EUsage(arg + " needs a value");
            return args[++i];
        };
        // Refuses "--quiet=no", which would otherwise turn the option on.
        auto flag = [&]() {
            if (inlineValue) throw EUsage(arg + " takes no value");
        };
        if (arg == "--help" || arg == "-h") {
            flag();
            // Help does not end the loop, so an unknown option after it is still a usage error.
            cl.Help = true;
        } else if (arg == "--quiet" || arg == "-q") {
            flag();
            cl.Quiet = true;
        } else if (arg == "--no-descriptions") {
            flag();
            noDescriptions = true;
        } else if (arg == "--version" || arg == "-z") {
            flag();
            cl.Version = true;
        } else if (arg == "--user" || arg == "-user" || arg == "-u") {
            cl.User = value();
        } else if (arg == "--password" || arg == "-password" || arg == "-p") {
            cl.Password = value();
        } else if (arg == "-fetch_password" || arg == "-fetch" || arg == "--fetch-password") {
            cl.PasswordFile = value();
            // For PasswordFile, Output, Directory and Backup, empty means that the option was not
            // given. An empty value is therefore refused where it is read; later code could not
            // tell it from a missing option.
            if (cl.PasswordFile.empty()) throw EUsage(arg + " needs a file name");
        } else if (arg == "-o" || arg == "--output") {
            cl.Output = value();
            if (cl.Output.empty()) throw EUsage(arg + " needs a file name");
        } else if (arg == "--dir") {
            cl.Directory = value();
            if (cl.Directory.empty()) throw EUsage(arg + " needs a folder");
        } else if (arg == "--exit-code") {
            flag();
            cl.ExitCode = true;
        } else if (arg == "--format") {
            cl.Format = value();
            if (cl.Format != "sql" && cl.Format != "json")
                throw EUsage("--format takes sql or json, not \"" + cl.Format + "\"");
        } else if (arg == "--allow-data-loss") {
            flag();
            cl.AllowDataLoss = true;
        } else if (arg == "--force") {
            flag();
            cl.Force = true;
        } else if (arg == "--allow-files") {
            flag();
            cl.AllowFiles = true;
        } else if (arg == "--backup") {
            cl.Backup = value();
            if (cl.Backup.empty()) throw EUsage(arg + " needs a file name");
        } else if (arg == "--database-name") {
            cl.DatabaseName = value();
            // This field is optional, so an empty name would count as given and replace the
            // default that Export takes from the database's path.
            if (cl.DatabaseName->empty()) throw EUsage(arg + " needs a name");
        } else if (arg == "--connect") {
            flag();
            cl.Connect = true;
        } else if (arg == "--server-version") {
            const std::string v = value();
            // Clears a version set earlier on the line, so "--server-version 3.0 --server-version
            // auto" ends as auto. With no value here, the version is worked out once the database
            // is open.
            if (v == "auto") cl.ServerVersion.reset();
            else if (v == "2.5") cl.ServerVersion = dbc::st_Firebird_25;
            else if (v == "3.0" || v == "3") cl.ServerVersion = dbc::st_Firebird_30;
            else if (v == "4.0" || v == "4") cl.ServerVersion = dbc::st_Firebird_40;
            else if (v == "5.0" || v == "5") cl.ServerVersion = dbc::st_Firebird_50;
            else throw EUsage("--server-version takes auto, 2.5, 3.0, 4.0 or 5.0, not \"" + v + "\"");
        } else if (arg == "--only") {
            // Assigned, not merged: "--only table --only view" leaves just view, and both need one
            // list, "table,view".
            only = ParseKinds(arg, value());
        } else if (arg == "--skip") {
            skip = ParseKinds(arg, value());
        } else if (arg == "--include" || arg == "--exclude") {
            const std::vector<std::string> masks = SplitList(value());
            if (masks.empty()) throw EUsage(arg + " needs a name mask");
            // The extractor matches one wildcard at either end and nothing
            // else; any other mask would silently match no name at all.
            for (const std::string& m : masks) {
                // Both signs count as wildcards here, so a mask that mixes them, such as "*A%",
                // has two and is refused.
                const size_t wilds = static_cast<size_t>(std::count_if(
                    m.begin(), m.end(), [](char c) { return c == '*' || c == '%'; }));
                // The length test refuses a lone "*", which would have no text to match. Together
                // with the count of one, a wildcard at an end is then the only one: "TMP*" and
                // "*_OLD" pass, "A*B" has its wildcard inside, and "TMP" has none.
                const bool atEnd = m.size() >= 2 && (m.front() == '*' || m.front() == '%' || m.back() == '*' ||
                                                     m.back() == '%');
                if (wilds != 1 || !atEnd)
                    throw EUsage(arg + ": \"" + m + "\" is not a name mask (PREFIX* or *SUFFIX)");
            }
            auto& list = arg == "--include" ? cl.Include : cl.Exclude;
            // Reached only after each mask of this option has passed.
            list.insert(list.end(), masks.begin(), masks.end());
        } else if (arg.size() > 1 && arg[0] == '-') {
            // A bare "--" ends here too, as there is no marker that closes the options. A single
            // "-" is too short for the test and counts as a positional word.
            throw EUsage("unknown option " + arg);
        } else {
            positional.push_back(args[i]);
        }
    }
    // Password is tested for being given, not for having text, so an empty --password beside a
    // password file is refused as well. This check comes before the returns for help and applies
    // to them too.
    if (cl.Password && !cl.PasswordFile.empty()) throw EUsage("give the password or the file to fetch it from, not both");
    if (positional.empty()) {
        // Without a command, --help and --version are complete requests, and Command stays empty,
        // which makes HelpText give the general text.
        if (cl.Help || cl.Version) return cl;
        throw EUsage("no command given");
    }
    cl.Command = positional.front();
    // From here the list holds only what follows the command, so the counts in the messages below
    // leave the command out.
    positional.erase(positional.begin());
    if (cl.Command != "diff" && cl.Command != "apply" && cl.Command != "export" && cl.Command != "load")
        throw EUsage("unknown command \"" + cl.Command + "\"");
    // The command is known to be valid by now, and its help needs no databases: "apply --help"
    // returns here, before the counts are checked. Kinds still has its default at this point,
    // which the help does not use.
    if (cl.Help) return cl;
    if (cl.Command == "export") {
        if (positional.size() != 1)
            throw EUsage("export takes one database (" + std::to_string(positional.size()) + " given)");
        cl.Database = positional[0];
    } else if (cl.Command == "load") {
        if (positional.size() != 2)
            throw EUsage("load takes a script and a database, SCRIPT DATABASE (" + std::to_string(positional.size()) +
                         " given)");
        cl.Script = positional[0];
        cl.Database = positional[1];
        // An option that does not fit the command is refused, not ignored. These three are checked
        // in each branch because export takes them all, diff takes just -o, and load and apply
        // take none; options that belong to a single command are checked once, after the branches.
        if (!cl.Output.empty() || !cl.Directory.empty() || cl.Connect)
            throw EUsage("-o, --dir and --connect belong to export");
    } else {
        if (positional.size() != 2)
            throw EUsage(cl.Command + " takes two databases, REFERENCE and LIVE (" +
                         std::to_string(positional.size()) + " given)");
        cl.Reference = positional[0];
        cl.Live = positional[1];
        if (!cl.Output.empty() && cl.Command != "diff") throw EUsage("-o belongs to diff and export");
        if (!cl.Directory.empty() || cl.Connect) throw EUsage("--dir and --connect belong to export");
    }
    // Format is compared with its default, so "--format sql" passes with every command and only
    // json is tied to diff.
    if ((cl.ExitCode || cl.Format != "sql") && cl.Command != "diff") throw EUsage("--exit-code and --format belong to diff");
    if ((cl.AllowDataLoss || cl.Force || !cl.Backup.empty()) && cl.Command != "apply")
        throw EUsage("--allow-data-loss, --force and --backup belong to apply");
    if (cl.AllowFiles && cl.Command != "load") throw EUsage("--allow-files belongs to load");
    // The name is used in the CREATE DATABASE statement that --connect asks for, so export alone
    // is not enough.
    if (cl.DatabaseName && (cl.Command != "export" || !cl.Connect))
        throw EUsage("--database-name belongs to export --connect");
    // The order of these three steps is the rule: --only replaces the full set, --skip takes away
    // from what is left, and --no-descriptions comes last. "--skip view --only table,view" leaves
    // table, and "--only description --no-descriptions" leaves nothing.
    if (only) cl.Kinds = *only;
    if (skip) cl.Kinds = cl.Kinds - *skip;
    if (noDescriptions) cl.Kinds.Exclude(dbc::coDescription);
    return cl;
}

// Builds each text from shared blocks where the options are the same. The texts are written by
// hand and not derived from the parser, so an option added to ParseCommandLine needs its line here
// too.
std::string HelpText(const std::string& command) {
    const std::string login =
        "  --user NAME             database user (else ISC_USER, else SYSDBA); -user as well\n"
        "  --password PASSWORD     its password (else ISC_PASSWORD); never printed; -password\n"
        "  -fetch_password FILE    the password from the first line of FILE (stdin: standard\n"
        "                          input), so that it stays off the command line\n"
        "  --server-version V      auto, 2.5 to 5.0: the server the statements are written for\n"
        "                          (auto: from the on-disk structure of LIVE, or DATABASE)\n";
    const std::string selection =
        "  --only KINDS            only these object kinds (comma separated)\n"
        "  --skip KINDS            leave these object kinds out\n"
        "  --no-descriptions       leave descriptions out\n"
        "  --include MASKS         only objects whose names match (PREFIX* or *SUFFIX)\n"
        "  --exclude MASKS         leave out objects whose names match\n"
        "  --quiet                 no progress bar and no summary; errors still shown\n"
        "  --help                  this text; --version (-z): the program's and the client\n"
        "                          library's versions\n"
        "\n"
        "Object kinds: domain, function, generator, exception, table, view, procedure, trigger,\n"
        "  index, role, grant, rolegrant, usergrant, objgrant, primarykey, foreignkey, unique,\n"
        "  check, rule, default, ctrdefault, package, description, collation\n"
        "A grant is left out with its object, and with its grantee when that is a role,\n"
        "  procedure, function, package, trigger or view.\n"
        "\n";
    // Starts with how databases are named and only then opens the "Options:" heading, so diff and
    // apply put their own options above it. The literals next to each other are joined before the
    // + is applied, so the std::string that follows is enough to make the sum work.
    const std::string common = "Databases are file paths or connection strings (host:/path, host/port:/path, aliases).\n"
                               "\n"
                               "Options:\n" +
                               login + selection +
                               "Exit status: 0 success, 1 some statements failed (diff --exit-code: the\n"
                               "databases differ), 2 a database could not be opened, read or written, 3 bad\n"
                               "usage or a refused apply (nothing run), 130 interrupted.\n";
    if (command == "diff")
        return "Usage: fbschema diff REFERENCE LIVE [-o FILE] [options]\n"
               "\n"
               "Writes the update script that would bring LIVE to the structure of REFERENCE\n"
               "(to standard output, or to FILE). Both databases are read in read-only\n"
               "transactions; nothing is changed. The script begins with a summary comment,\n"
               "marks each statement that loses data with the rows at stake, and runs as it\n"
               "is under isql -b -i; without changes it holds only the summary.\n"
               "\n"
               "  --exit-code             exit with 1 when the databases differ, 0 when not\n"
               "  --format json           the summary by kind and operation, and each\n"
               "                          statement with its data at stake, as JSON\n"
               "\n" +
               common;
    if (command == "apply")
        return "Usage: fbschema apply REFERENCE LIVE [options]\n"
               "\n"
               "Brings LIVE to the structure of REFERENCE: runs the update script statement by\n"
               "statement, each committed on its own, goes on after a failed statement and\n"
               "prints how many ran and which failed. Before it starts it lists the\n"
               "statements that lose data (a table or column with rows dropped, a conversion\n"
               "that changes values) and refuses to run them, exit status 3, unless told.\n"
               "Ctrl-C stops it after the statement under way (exit status 130).\n"
               "\n"
               "  --allow-data-loss       run a script that loses data\n"
               "  --force                 run a script that drops most tables of LIVE\n"
               "  --backup FILE           copy LIVE to FILE before the first statement\n"
               "\n" +
               common;
    // Takes the login and selection blocks but not the common one: export runs no statements, so
    // exit status 1 and the refused apply do not concern it.
    if (command == "export")
        return "Usage: fbschema export DATABASE [-o FILE] [--dir DIR] [options]\n"
               "\n"
               "Writes the structure of DATABASE as a metadata script (to standard output, or\n"
               "to FILE) that isql runs against an empty database it is connected to. The\n"
               "database is read in a read-only transaction; nothing is changed.\n"
               "\n"
               "Options:\n"
               "  -o, --output FILE       write the script to FILE\n"
               "  --dir DIR               also write each object into DIR as KIND_NAME_body.sql\n"
               "                          (and KIND_NAME_header.sql with an empty body for\n"
               "                          procedures and triggers), UTF-16 LE; without -o the\n"
               "                          script itself is not written. A name that cannot\n"
               "                          stand in a file name, or whose file another object\n"
               "                          has, gets a suffix (~1a2b3c4d)\n"
               "  --connect               begin with CREATE DATABASE (never with a password)\n"
               "  --database-name NAME    the database it creates (default: DATABASE without\n"
               "                          its server)\n" +
               login + selection +
               "Exit status: 0 success, 2 the database could not be opened or read, or a file\n"
               "not written, 3 bad usage.\n";
    // Written out in full, since load's text lists no kinds or masks, and its server version is
    // the one a script is read for, not written for.
    if (command == "load")
        return "Usage: fbschema load SCRIPT DATABASE [options]\n"
               "\n"
               "Reads the metadata script SCRIPT (UTF-8, or UTF-16 with a byte-order mark) and\n"
               "runs it on DATABASE statement by statement, each committed on its own; goes on\n"
               "after a failed statement and prints how many ran and which failed. A script\n"
               "with errors is not run at all: its errors are listed with line and column.\n"
               "CONNECT and CREATE DATABASE statements in the script are skipped: the script\n"
               "runs on DATABASE. So are CREATE SHADOW and ALTER DATABASE ADD FILE (or ADD\n"
               "DIFFERENCE FILE), which write files at the paths they name, unless told.\n"
               "\n"
               "Options:\n"
               "  --allow-files           run the statements that write files\n"
               "  --user NAME             database user (else ISC_USER, else SYSDBA); -user as well\n"
               "  --password PASSWORD     its password (else ISC_PASSWORD); never printed; -password\n"
               "  -fetch_password FILE    the password from the first line of FILE (or stdin)\n"
               "  --server-version V      auto, 2.5 to 5.0: the server the script is read for\n"
               "  --quiet                 no progress bar and no summary; errors still shown\n"
               "  --help                  this text\n"
               "\n"
               "Exit status: 0 success, 1 some statements failed, 2 the database could not be\n"
               "opened, 3 bad usage, or a script that cannot be read or has errors (nothing run).\n";
    // Main comes here with an empty command, after a --help that stands alone.
    return "Usage: fbschema COMMAND ... [options]\n"
           "\n"
           "Commands:\n"
           "  diff REFERENCE LIVE [-o FILE]   write the script that would update LIVE\n"
           "  apply REFERENCE LIVE            update LIVE to the structure of REFERENCE\n"
           "  export DATABASE [-o FILE]       write the structure as a metadata script\n"
           "  load SCRIPT DATABASE            run a metadata script on DATABASE\n"
           "\n"
           "fbschema COMMAND --help shows a command's options; fbschema --version (-z) the\n"
           "program's and the Firebird client library's versions.\n";
}

}  // namespace fbschema
