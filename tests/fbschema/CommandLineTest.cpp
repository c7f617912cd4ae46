// What the fbschema command line accepts, and the usage errors (exit status
// 3) for what it does not: a mistyped option must not run a command with a
// default the user did not ask for.

#include "app/fbschema/CommandLine.h"
#include "app/fbschema/ExportFiles.h"
#include "app/fbschema/FbSchema.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"

using namespace fbschema;

namespace {

// Checks how an argument list becomes a TCommandLine, and which lists are refused with EUsage. A
// table of bad command lines comes first, each with a part of the message it must produce; the
// tests after it read the parsed fields, the kinds selected and the sources of the password.
// Another holds the man page and the shell completion against HelpText, so those files must change
// together with the options. The last ones cover the file names an export gives its objects and
// the removal of the server from a database name.
struct UsageCase {
    std::vector<std::string> args;
    std::string error;  // part of the usage error
};

class UsageErrorTest : public testing::TestWithParam<UsageCase> {};

// FAIL is reached when the parser returns normally, and ends the test. An exception other than
// EUsage is not caught here, so googletest reports it as a failure of its own.
TEST_P(UsageErrorTest, IsRefusedWithAMessage) {
    try {
        ParseCommandLine(GetParam().args);
        FAIL() << "accepted";
    } catch (const EUsage& e) {
        // A part of the message is enough, so the wording around it can change without touching
        // the table.
        EXPECT_NE(std::string(e.what()).find(GetParam().error), std::string::npos) << e.what();
    }
}

// Each entry becomes a test of its own. The kind is "table", so "tables" is refused by name, and a
// list of just a comma names nothing. As masks, CLIENTE has no wildcard and A*B* has one in the
// middle. The count in a message is of the names given after the command: load with s.sql alone
// reports 1, the script.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, UsageErrorTest,
    testing::Values(UsageCase{{}, "no command"}, UsageCase{{"compare", "a", "b"}, "unknown command \"compare\""},
                    UsageCase{{"diff", "a"}, "two databases"}, UsageCase{{"apply", "a", "b", "c"}, "two databases"},
                    UsageCase{{"diff", "a", "b", "--user"}, "--user needs a value"},
                    UsageCase{{"diff", "a", "b", "--verbose"}, "unknown option --verbose"},
                    UsageCase{{"diff", "a", "b", "--server-version", "6.0"}, "auto, 2.5, 3.0, 4.0 or 5.0"},
                    UsageCase{{"diff", "a", "b", "--only", "tables,view"}, "unknown object kind \"tables\""},
                    UsageCase{{"diff", "a", "b", "--skip", ","}, "needs a list"},
                    UsageCase{{"diff", "a", "b", "--quiet=yes"}, "takes no value"},
                    UsageCase{{"diff", "a", "b", "--include", "CLIENTE"}, "not a name mask"},
                    UsageCase{{"diff", "a", "b", "--exclude", "A*B*"}, "not a name mask"},
                    UsageCase{{"apply", "a", "b", "-o", "x.sql"}, "diff and export"},
                    UsageCase{{"export"}, "one database (0 given)"},
                    UsageCase{{"export", "a", "b"}, "one database (2 given)"},
                    UsageCase{{"export", "a", "--dir"}, "--dir needs a value"},
                    UsageCase{{"diff", "a", "b", "--dir", "d"}, "belong to export"},
                    UsageCase{{"apply", "a", "b", "--connect"}, "belong to export"},
                    UsageCase{{"load", "s.sql"}, "SCRIPT DATABASE (1 given)"},
                    UsageCase{{"load", "s.sql", "a", "-o", "x.sql"}, "belong to export"},
                    UsageCase{{"diff", "a", "b", "--format", "xml"}, "sql or json"},
                    UsageCase{{"apply", "a", "b", "--exit-code"}, "belong to diff"},
                    UsageCase{{"diff", "a", "b", "--allow-data-loss"}, "belong to apply"},
                    UsageCase{{"export", "a", "--backup", "c.fdb"}, "belong to apply"},
                    UsageCase{{"apply", "a", "b", "--backup"}, "--backup needs a value"},
                    UsageCase{{"export", "a", "--database-name", "x.fdb"}, "belongs to export --connect"},
                    UsageCase{{"apply", "a", "b", "--allow-files"}, "belongs to load"}));

// Mixes both ways of giving a value, "--user ana" and "--password=s3", and puts options before,
// between and after the databases, whose own order decides which is which: the reference first,
// then the live one.
TEST(CommandLine, ReadsEveryOption) {
    const TCommandLine cl =
        ParseCommandLine({"diff", "--user", "ana", "--password=s3", "ref.fdb", "host/3051:/live.fdb", "-o", "out.sql",
                          "--server-version", "3.0", "--include", "CLI*, VENDA*", "--include", "%_X", "--exclude=*_TMP",
                          "--quiet"});
    EXPECT_EQ(cl.Command, "diff");
    EXPECT_EQ(cl.Reference, "ref.fdb");
    // Server and port stay part of the name; parsing does not split them off.
    EXPECT_EQ(cl.Live, "host/3051:/live.fdb");
    EXPECT_EQ(cl.Output, "out.sql");
    // User is an optional. With value_or an absent one compares as empty and fails the check,
    // where value() would throw.
    EXPECT_EQ(cl.User.value_or(""), "ana");
    EXPECT_EQ(cl.Password.value_or(""), "s3");
    EXPECT_EQ(cl.ServerVersion, dbc::st_Firebird_30);
    // The first list is split at the comma and loses the blank after it, and the second --include
    // adds to it instead of replacing it, which makes three masks.
    EXPECT_EQ(cl.Include, (std::vector<std::string>{"CLI*", "VENDA*", "%_X"}));
    EXPECT_EQ(cl.Exclude, (std::vector<std::string>{"*_TMP"}));
    EXPECT_TRUE(cl.Quiet);
    EXPECT_TRUE(cl.Kinds == dbc::AllCmpObjTypes());
}

// An export has a single database, kept in Database and not in Reference or Live. A directory and
// an output file may be given together.
TEST(CommandLine, ReadsExport) {
    const TCommandLine cl =
        ParseCommandLine({"export", "host:/store.fdb", "--dir", "objs", "-o", "s.sql", "--connect", "--skip", "grant"});
    EXPECT_EQ(cl.Command, "export");
    EXPECT_EQ(cl.Database, "host:/store.fdb");
    EXPECT_EQ(cl.Directory, "objs");
    EXPECT_EQ(cl.Output, "s.sql");
    EXPECT_TRUE(cl.Connect);
    EXPECT_FALSE(cl.Kinds.Contains(dbc::coGrant));
    // The flag is off unless asked for.
    EXPECT_FALSE(ParseCommandLine({"export", "a"}).Connect);
    EXPECT_NE(HelpText("export").find("--dir DIR"), std::string::npos);
}

// The three stay empty optionals, not empty strings or a default version, so that later code can
// tell "not given" from a value.
TEST(CommandLine, UnsetLoginAndVersionAreLeftToTheEnvironmentAndTheDatabase) {
    const TCommandLine cl = ParseCommandLine({"apply", "ref.fdb", "live.fdb"});
    EXPECT_FALSE(cl.User);
    EXPECT_FALSE(cl.Password);
    EXPECT_FALSE(cl.ServerVersion);
}

TEST(CommandLine, KindSelection) {
    using dbc::TCmpObjSetType;
    struct Case {
        std::vector<std::string> options;
        TCmpObjSetType kinds;
    };
    TCmpObjSetType allButDescriptions = dbc::AllCmpObjTypes();
    allButDescriptions.Exclude(dbc::coDescription);
    TCmpObjSetType allButGrants = dbc::AllCmpObjTypes();
    // Exclude can be chained, as it returns the set it was called on.
    allButGrants.Exclude(dbc::coGrant).Exclude(dbc::coRole);
    // --skip takes away from what --only chose: "table,view" less "view" leaves the table.
    // --no-descriptions removes descriptions even when --only named them. Kind names are read
    // without regard to case, and a blank after the comma is dropped.
    const std::vector<Case> cases = {
        {{"--only", "Table,VIEW"}, TCmpObjSetType{dbc::coTable, dbc::coView}},
        {{"--only", "table,view", "--skip", "view"}, TCmpObjSetType{dbc::coTable}},
        {{"--only", "table,description", "--no-descriptions"}, TCmpObjSetType{dbc::coTable}},
        {{"--no-descriptions"}, allButDescriptions},
        {{"--skip", "grant, role"}, allButGrants},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"diff", "r", "l"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        EXPECT_TRUE(ParseCommandLine(args).Kinds == c.kinds) << testing::PrintToString(c.options);
    }
}

// Without --help, an empty command or a missing database is a usage error, as the table above
// shows. The command is still recorded, so the help printed can be the one for apply.
TEST(CommandLine, HelpNeedsNoDatabases) {
    EXPECT_TRUE(ParseCommandLine({"--help"}).Help);
    const TCommandLine cl = ParseCommandLine({"apply", "--help"});
    EXPECT_TRUE(cl.Help);
    EXPECT_EQ(cl.Command, "apply");
    EXPECT_NE(HelpText("apply").find("--server-version"), std::string::npos);
}

}  // namespace

namespace {

// isql's, gbak's and gfix's spelling of the login, the password kept off the
// command line in a file or on standard input, and the version.
TEST(CommandLine, FirebirdConventions) {
    TCommandLine cl = ParseCommandLine({"diff", "-user", "ana", "-password", "s3", "r", "l"});
    EXPECT_EQ(cl.User.value_or(""), "ana");
    EXPECT_EQ(cl.Password.value_or(""), "s3");
    cl = ParseCommandLine({"apply", "r", "l", "-fetch_password", "pw.txt"});
    // Parsing notes the name of the file and leaves Password empty; FetchPassword does the
    // reading.
    EXPECT_EQ(cl.PasswordFile, "pw.txt");
    EXPECT_FALSE(cl.Password);
    EXPECT_TRUE(ParseCommandLine({"-z"}).Version);
    EXPECT_TRUE(ParseCommandLine({"--version"}).Version);
    // Two sources for one password are refused instead of one silently winning.
    EXPECT_THROW(ParseCommandLine({"diff", "r", "l", "-password", "x", "-fetch_password", "f"}), EUsage);

    testsupport::TempDir dir;
    const std::string file = dir.file("pw.txt");
    // The password is the first line without its line ending, here a carriage return and a line
    // feed, and the second line is ignored.
    testsupport::WriteFile(file, "Pw-Do-Arquivo\r\nsecond line\n");
    // none holds no text, so a password returned by a call that was given it must have come from
    // the file.
    std::istringstream none, typed("Pw-Digitada\n");
    EXPECT_EQ(FetchPassword(file, none), "Pw-Do-Arquivo");
    // The name "stdin" stands for the stream passed in, not for a file of that name.
    EXPECT_EQ(FetchPassword("stdin", typed), "Pw-Digitada");
    EXPECT_THROW(FetchPassword(dir.file("none.txt"), none), EUsage);
    // An empty file is an error, not an empty password.
    testsupport::WriteFile(file, "");
    EXPECT_THROW(FetchPassword(file, none), EUsage);

    std::ostringstream out, err;
    // Main writes to the streams it is handed, so the test can read its output without starting a
    // process.
    EXPECT_EQ(Main({"-z"}, out, err), 0);
    EXPECT_NE(out.str().find("fbschema "), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("Firebird client library: "), std::string::npos) << out.str();
}

// The man page and the bash completion name every option the help names, and
// the completion every object kind: a new option must not be left out of
// either.
TEST(CommandLine, ManPageAndCompletionKeepUpWithTheHelp) {
    const std::string man = testsupport::ReadFile(ATUALIZA_SOURCE_DIR "/doc/fbschema.1");
    const std::string completion = testsupport::ReadFile(ATUALIZA_SOURCE_DIR "/doc/fbschema.bash-completion");
    std::string roff;  // the man page with roff's escaped hyphens plain
    // Drops a backslash only in front of a hyphen, so "\-\-user" becomes "--user". The length test
    // keeps a backslash at the very end from reading past the text.
    for (size_t i = 0; i < man.size(); ++i)
        if (!(man[i] == '\\' && i + 1 < man.size() && man[i + 1] == '-')) roff += man[i];
    for (const char* command : {"", "diff", "apply", "export", "load"}) {
        const std::string help = HelpText(command);
        // An option is recognised in the help by the two blanks in front of its hyphen. Each
        // search starts one character after the last match, so the loop moves on and ends.
        for (size_t at = help.find("  -"); at != std::string::npos; at = help.find("  -", at + 1)) {
            // start skips the two blanks. In "  --dir DIR" it is 2 and end is 7, which gives
            // "--dir". At the end of the text end is npos, and substr takes what is left.
            const size_t start = at + 2, end = help.find_first_of(" ,\n", start);
            const std::string option = help.substr(start, end - start);
            EXPECT_NE(roff.find(option), std::string::npos) << option << " is not in fbschema.1";
            EXPECT_NE(completion.find(option), std::string::npos) << option << " is not completed";
        }
    }
    // The 7 is the length of kinds=" with its quote, so the second search begins inside the list
    // and finds the closing quote.
    const size_t list = completion.find("kinds=\""), listEnd = completion.find('"', list + 7);
    // The blanks at both ends let every kind, the first and last included, be searched for as a
    // whole word. Otherwise "table" would be found inside a longer one.
    const std::string kinds = " " + completion.substr(list + 7, listEnd - list - 7) + " ";
    for (const std::string& kind : KindNames()) EXPECT_NE(kinds.find(" " + kind + " "), std::string::npos) << kind;
}

}  // namespace

namespace {

// Export --dir once wrote tables A/B, A\B and A_B into one file; names that
// differ in case are one file on a Windows disk.
TEST(ExportFileNames, NoTwoObjectsShareAFile) {
    // One object serves the whole export, since it has to know the names already given out. The
    // first of two clashing names keeps the plain form, so the order of the calls below matters.
    TExportFileNames names;
    const std::string plain = names.Base("table", "A_B");
    const std::string slash = names.Base("table", "A/B");
    const std::string backslash = names.Base("table", "A\\B");
    const std::string upper = names.Base("table", "CLIENTE"), lower = names.Base("table", "cliente");
    EXPECT_EQ(plain, "table_A_B_");
    EXPECT_EQ(upper, "table_CLIENTE_");
    const std::set<std::string> all = {plain, slash, backslash, upper, lower, names.Base("view", "A_B")};
    // Six calls, six names: the set would be smaller if two were equal. The view and the table A_B
    // differ by their kind.
    EXPECT_EQ(all.size(), 6u);
    // The later names of each clash must carry a "~" and none of the characters Windows does not
    // accept in a file name.
    for (const std::string& n : {slash, backslash, lower}) {
        EXPECT_EQ(n.find_first_of("/\\:*?\"<>|"), std::string::npos) << n;
        EXPECT_NE(n.find('~'), std::string::npos) << n;
    }
    // The same names, in the same order, give the same files next time.
    TExportFileNames again;
    // The result is dropped; the call repeats the order in which the first object was asked.
    again.Base("table", "A_B");
    EXPECT_EQ(again.Base("table", "A/B"), slash);
}

TEST(CommandLine, TheDatabaseAnExportCreatesIsNamedWithoutItsServer) {
    // A single letter before the colon is a drive, not a server, so "C:\db\base.fdb" stays whole
    // and "srv:C:\db\base.fdb" loses just "srv:". A port goes with its server, and a name without
    // a colon is unchanged.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/var/db/base.fdb", "/var/db/base.fdb"},
        {"localhost:/var/db/base.fdb", "/var/db/base.fdb"},
        {"srv/3051:/var/db/base.fdb", "/var/db/base.fdb"},
        {"srv:C:\\db\\base.fdb", "C:\\db\\base.fdb"},
        {"C:\\db\\base.fdb", "C:\\db\\base.fdb"},
        {"base", "base"},
    };
    for (const auto& [given, created] : cases) EXPECT_EQ(WithoutHost(given), created) << given;
    // --connect is needed here, because --database-name without it is one of the usage errors
    // above.
    const TCommandLine cl = ParseCommandLine({"export", "srv:/db.fdb", "--connect", "--database-name", "novo.fdb"});
    EXPECT_EQ(cl.DatabaseName.value_or(""), "novo.fdb");
}

}  // namespace
