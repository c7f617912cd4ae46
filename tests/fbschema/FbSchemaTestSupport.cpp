/*
 * Fbschema turns a test's arguments into a command line, merges the engine's environment with the
 * test's own, runs the program and hands the result to RunUnderIsql. That step replays the script
 * a diff wrote on a copy of the live file, so an ordinary diff call can fail its test there even
 * when its own exit code is fine. The constants are the scripts from which tests create their
 * databases, and ChangedPages compares two file images byte by byte to show whether a run wrote to
 * the database.
 */
#include "tests/fbschema/FbSchemaTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "engine/core/TextHelpers.h"
#include "tests/support/TempDir.h"

namespace fbschematest {

const char* const kLiveScript = R"(
CREATE TABLE CLIENTE (ID INTEGER NOT NULL, NOME VARCHAR(40), CONSTRAINT PK_CLIENTE PRIMARY KEY (ID));
INSERT INTO CLIENTE (ID, NOME) VALUES (1, 'Ana');
INSERT INTO CLIENTE (ID, NOME) VALUES (2, 'Bruno');
)";

const char* const kReferenceScript = R"(
CREATE TABLE CLIENTE (ID INTEGER NOT NULL, NOME VARCHAR(60), EMAIL VARCHAR(80),
  CONSTRAINT PK_CLIENTE PRIMARY KEY (ID));
CREATE TABLE VENDA (ID INTEGER NOT NULL, CLIENTE_ID INTEGER, TOTAL NUMERIC(15,2),
  CONSTRAINT PK_VENDA PRIMARY KEY (ID),
  CONSTRAINT FK_VENDA_CLIENTE FOREIGN KEY (CLIENTE_ID) REFERENCES CLIENTE (ID));
CREATE VIEW V_CLIENTE (ID, NOME) AS SELECT ID, NOME FROM CLIENTE;
CREATE GENERATOR G_VENDA;
SET TERM ^ ;
CREATE PROCEDURE P_TOTAL (CLIENTE INTEGER) RETURNS (TOTAL NUMERIC(15,2)) AS
BEGIN
  SELECT SUM(TOTAL) FROM VENDA WHERE CLIENTE_ID = :CLIENTE INTO :TOTAL;
  SUSPEND;
END^
SET TERM ; ^
)";

const char* const kReferenceDescription = "COMMENT ON TABLE CLIENTE IS 'Clientes da loja';\n";

// The description can simply be appended because the reference script ends by setting the
// terminator back to a semicolon.
std::string ReferenceWithDescription() { return std::string(kReferenceScript) + kReferenceDescription; }

namespace {

bool IsDatabaseFile(const std::string& a) {
    // The length test comes first because size() - 4 would wrap around on a shorter string and
    // make substr throw. A server address does not start with a slash, so it is left as it was
    // given.
    return a.size() > 4 && a[0] == '/' && dbc::UpperCase(a.substr(a.size() - 4)) == ".FDB";
}

}  // namespace

std::vector<std::string> FbschemaCommand(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {ATUALIZA_BIN_DIR "/fbschema"};
    for (const std::string& a : args) argv.push_back(IsDatabaseFile(a) ? testsupport::Engine().Dsn(a) : a);
    return argv;
}

// The name still ends in .fdb, so a test can pass the copy back to Fbschema as a database:
// /t/live.fdb gives /t/live.fdb.isql.fdb.
std::string IsqlCopyOf(const std::string& live) { return live + ".isql.fdb"; }

namespace {

// Every script a diff writes must run as it is under isql -b, which stops at
// the first statement it refuses: a copy of the live database takes it.
void RunUnderIsql(const std::vector<std::string>& args, const testsupport::ProcessResult& diff) {
    // This expects the order diff, reference, live, then options, with args[2] still a plain path,
    // because the file is copied below.
    if (args.size() < 3 || args[0] != "diff" || !IsDatabaseFile(args[2]) || (diff.exitCode != 0 && diff.exitCode != 1))
        return;
    std::string script = diff.out;
    // Options start after the three leading arguments, and the bound keeps args[i + 1] valid when
    // an option comes last without a value.
    for (size_t i = 3; i + 1 < args.size(); ++i) {
        if (args[i] == "--format" && args[i + 1] != "sql") return;
        if (args[i] == "-o" || args[i] == "--output") script = testsupport::ReadFile(args[i + 1]);
    }
    // The same script on the same database was run already (a diff to a file
    // and to the output, say).
    static std::set<std::string> run;
    // The NUL cannot occur in a path, so the path and the script stay distinct within the key.
    if (!run.insert(args[2] + '\0' + script).second) return;
    const std::string copy = IsqlCopyOf(args[2]);
    // Overwriting makes each new script start from the live file's state, not from what an earlier
    // script left in the copy.
    std::filesystem::copy_file(args[2], copy, std::filesystem::copy_options::overwrite_existing);
    const std::string file = copy + ".sql";
    testsupport::WriteFile(file, script);
    const auto r = testsupport::RunIsql({"-i", file, testsupport::Engine().Dsn(copy)});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err << "\n" << script;
    // Error output must be empty as well, so a message that leaves the exit code at zero still
    // fails the test.
    EXPECT_EQ(r.err, "") << script;
}

}  // namespace

testsupport::ProcessResult Fbschema(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    const std::vector<std::string> argv = FbschemaCommand(args);
    std::vector<std::string> fullEnv = {std::string("ASAN_OPTIONS=") + testsupport::kSanitizerOptions};
    // A test's own setting (a wrong password, say) takes the engine's place.
    for (const std::string& e : testsupport::Engine().ProgramEnv()) {
        // The name keeps its equals sign, so ISC_USER= matches only that variable and not a longer
        // name that begins the same way.
        const std::string name = e.substr(0, e.find('=') + 1);
        bool overridden = false;
        for (const std::string& mine : env) overridden = overridden || mine.rfind(name, 0) == 0;
        if (!overridden) fullEnv.push_back(e);
    }
    fullEnv.insert(fullEnv.end(), env.begin(), env.end());
    testsupport::ProcessResult r = testsupport::RunProcess(argv, fullEnv);
    // The original arguments are passed on, not argv, where a database path has already become the
    // engine's name for it.
    RunUnderIsql(args, r);
    return r;
}

std::vector<long> ChangedPages(const std::string& before, const std::string& after) {
    std::vector<long> changed;
    // No page has the number -1, so images that cannot be compared never look like an unchanged
    // database.
    if (before.size() < 64 || before.size() != after.size()) return {-1};
    // The page size is stored low byte first: 0x00 0x20 gives 8192. The casts keep a byte of 0x80
    // or more from turning negative, as in 0x00 0x80 for 32768.
    const size_t pageSize = static_cast<unsigned char>(before[16]) | (static_cast<unsigned char>(before[17]) << 8);
    constexpr char kHeaderPage = 1, kTransactionPage = 3;
    for (size_t at = 0; at + pageSize <= before.size(); at += pageSize) {
        // The first byte of a page is its type, read here from the earlier image.
        if (before[at] == kHeaderPage || before[at] == kTransactionPage) continue;
        if (before.compare(at, pageSize, after, at, pageSize) != 0) changed.push_back(static_cast<long>(at / pageSize));
    }
    return changed;
}

// The order matters: the collations precede the domain and the table, DOBRO precedes the column
// and check that call it, and NOME_DE follows the table whose column type it takes.
const char* const kRoutinesAndCollations = R"(
CREATE COLLATION CI_PT FOR UTF8 FROM UNICODE CASE INSENSITIVE 'NUMERIC-SORT=1';
CREATE COLLATION PT_NOPAD FOR ISO8859_1 FROM PT_BR NO PAD;
ALTER CHARACTER SET ISO8859_1 SET DEFAULT COLLATION PT_NOPAD;
COMMENT ON COLLATION CI_PT IS 'sem caixa';
CREATE DOMAIN D_NOME AS VARCHAR(30) COLLATE CI_PT;
SET TERM ^ ;
CREATE FUNCTION DOBRO (A INTEGER) RETURNS INTEGER AS BEGIN RETURN A * 2; END ^
SET TERM ; ^
CREATE TABLE CLIENTE (ID INTEGER NOT NULL, NOME D_NOME, APELIDO VARCHAR(20) CHARACTER SET ISO8859_1,
  DOBRADO COMPUTED BY (DOBRO(ID)), CONSTRAINT CK_CLIENTE_ID CHECK (DOBRO(ID) < 1000));
SET TERM ^ ;
CREATE FUNCTION NOME_DE (C TYPE OF COLUMN CLIENTE.NOME) RETURNS VARCHAR(30) AS BEGIN RETURN UPPER(C); END ^
SET TERM ; ^
)";



}  // namespace fbschematest
