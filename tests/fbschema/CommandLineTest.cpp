// What the fbschema command line accepts, and the usage errors (exit status
// 3) for what it does not: a mistyped option must not run a command with a
// default the user did not ask for.

#include "app/fbschema/CommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace fbschema;

namespace {

struct UsageCase {
    std::vector<std::string> args;
    std::string error;  // part of the usage error
};

class UsageErrorTest : public testing::TestWithParam<UsageCase> {};

TEST_P(UsageErrorTest, IsRefusedWithAMessage) {
    try {
        ParseCommandLine(GetParam().args);
        FAIL() << "accepted";
    } catch (const EUsage& e) {
        EXPECT_NE(std::string(e.what()).find(GetParam().error), std::string::npos) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    CommandLine, UsageErrorTest,
    testing::Values(UsageCase{{}, "no command"}, UsageCase{{"compare", "a", "b"}, "unknown command \"compare\""},
                    UsageCase{{"diff", "a"}, "two databases"}, UsageCase{{"apply", "a", "b", "c"}, "two databases"},
                    UsageCase{{"diff", "a", "b", "--user"}, "--user needs a value"},
                    UsageCase{{"diff", "a", "b", "--verbose"}, "unknown option --verbose"},
                    UsageCase{{"diff", "a", "b", "--server-version", "4.0"}, "auto, 2.5 or 3.0"},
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
                    UsageCase{{"apply", "a", "b", "--backup"}, "--backup needs a value"}));

TEST(CommandLine, ReadsEveryOption) {
    const TCommandLine cl =
        ParseCommandLine({"diff", "--user", "ana", "--password=s3", "ref.fdb", "host/3051:/live.fdb", "-o", "out.sql",
                          "--server-version", "3.0", "--include", "CLI*, VENDA*", "--include", "%_X", "--exclude=*_TMP",
                          "--quiet"});
    EXPECT_EQ(cl.Command, "diff");
    EXPECT_EQ(cl.Reference, "ref.fdb");
    EXPECT_EQ(cl.Live, "host/3051:/live.fdb");
    EXPECT_EQ(cl.Output, "out.sql");
    EXPECT_EQ(cl.User.value_or(""), "ana");
    EXPECT_EQ(cl.Password.value_or(""), "s3");
    EXPECT_EQ(cl.ServerVersion, dbc::st_Firebird_30);
    EXPECT_EQ(cl.Include, (std::vector<std::string>{"CLI*", "VENDA*", "%_X"}));
    EXPECT_EQ(cl.Exclude, (std::vector<std::string>{"*_TMP"}));
    EXPECT_TRUE(cl.Quiet);
    EXPECT_TRUE(cl.Kinds == dbc::AllCmpObjTypes());
}

TEST(CommandLine, ReadsExport) {
    const TCommandLine cl =
        ParseCommandLine({"export", "host:/store.fdb", "--dir", "objs", "-o", "s.sql", "--connect", "--skip", "grant"});
    EXPECT_EQ(cl.Command, "export");
    EXPECT_EQ(cl.Database, "host:/store.fdb");
    EXPECT_EQ(cl.Directory, "objs");
    EXPECT_EQ(cl.Output, "s.sql");
    EXPECT_TRUE(cl.Connect);
    EXPECT_FALSE(cl.Kinds.Contains(dbc::coGrant));
    EXPECT_FALSE(ParseCommandLine({"export", "a"}).Connect);
    EXPECT_NE(HelpText("export").find("--dir DIR"), std::string::npos);
}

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
    allButGrants.Exclude(dbc::coGrant).Exclude(dbc::coRole);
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

TEST(CommandLine, HelpNeedsNoDatabases) {
    EXPECT_TRUE(ParseCommandLine({"--help"}).Help);
    const TCommandLine cl = ParseCommandLine({"apply", "--help"});
    EXPECT_TRUE(cl.Help);
    EXPECT_EQ(cl.Command, "apply");
    EXPECT_NE(HelpText("apply").find("--server-version"), std::string::npos);
}

}  // namespace
