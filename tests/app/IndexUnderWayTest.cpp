// The note of index statements under way (app/IndexUnderWay.h): what the run
// that finds one does with each table it names, and how long a script keeps a
// table in it. The cuts themselves are made in tests/killsweep.

#include "app/IndexUnderWay.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "tests/support/ExecutorOnDatabase.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/UpdaterRun.h"

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using testsupport::ReadFile;
using testsupport::Rows;

namespace {

// A table with rows whose update trigger changes them, one whose update
// trigger refuses every row, and an empty one that a view and another
// table's key depend on.
const char* const kSchema = R"(
CREATE EXCEPTION E_FECHADA 'venda fechada';
CREATE TABLE VENDAS (ID INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(30), ALTERADA INTEGER);
CREATE TABLE FECHADAS (ID INTEGER NOT NULL PRIMARY KEY, TOTAL INTEGER);
CREATE TABLE FORNECEDORES (ID INTEGER NOT NULL PRIMARY KEY, CNPJ CHAR(14));
CREATE TABLE ESTOQUE (ID INTEGER NOT NULL PRIMARY KEY, FORNECEDOR INTEGER REFERENCES FORNECEDORES (ID));
CREATE VIEW V_FORNECEDORES (ID, CNPJ) AS SELECT ID, CNPJ FROM FORNECEDORES;
CREATE TABLE VAZIA (X INTEGER);
SET TERM ^;
CREATE TRIGGER TR_VENDAS_BU FOR VENDAS BEFORE UPDATE AS
BEGIN
  NEW.ALTERADA = COALESCE(OLD.ALTERADA, 0) + 1;
END^
CREATE TRIGGER TR_FECHADAS_BU FOR FECHADAS BEFORE UPDATE AS
BEGIN
  EXCEPTION E_FECHADA;
END^
SET TERM ;^
)";

const char* const kRows = R"(
INSERT INTO VENDAS (ID, NOME) VALUES (1, 'um');
INSERT INTO VENDAS (ID, NOME) VALUES (2, 'dois');
INSERT INTO FECHADAS VALUES (1, 10);
INSERT INTO FECHADAS VALUES (2, 20);
INSERT INTO ESTOQUE VALUES (1, NULL);
)";

void WriteNote(const fs::path& note, const std::string& tables) {
    std::ofstream(note, std::ios::binary) << tables;
}

std::set<std::string> NoteOf(const fs::path& database) { return TIndexUnderWay(database).Tables(); }

class IndexNoteRun : public testsupport::UpdaterRun {
protected:
    fs::path Note() const { return pdvLive().string() + ".index-under-way"; }
    // Firebird 4 and later free what a cut leaves on their own.
    static bool Mends() { return !testsupport::EngineHas(40); }
};

}  // namespace

// Each table the note names, by what it holds: one with rows is written back
// and rolled back (its trigger's change with it); one whose every row is
// refused stays in the note, said in the log; an empty one is made again from
// the reference; a table no longer there is forgotten.
TEST_F(IndexNoteRun, EachNotedTableIsFreedOrMadeAgainOrKeptAndSaid) {
    MakePdv(std::string(kSchema) + kRows, kSchema);
    const std::string live = testsupport::Engine().Dsn(pdvLive().string());
    const std::string rows = Rows(live, "SELECT ID || NOME || COALESCE(ALTERADA, 0) FROM VENDAS ORDER BY ID");
    WriteNote(Note(), "VENDAS\nFECHADAS\nFORNECEDORES\nSUMIU\n");
    const testsupport::RunResult run = Run({"-s"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string log = ReadFile(this->log().string());
    EXPECT_EQ(Rows(live, "SELECT ID || NOME || COALESCE(ALTERADA, 0) FROM VENDAS ORDER BY ID"), rows);
    EXPECT_EQ(testsupport::IsqlExtract(pdvLive().string()), testsupport::IsqlExtract(pdvReference().string()));
    const std::string cut = ": a criação de um índice foi interrompida";
    if (!Mends()) {
        EXPECT_THAT(log, Not(HasSubstr(cut)));
        EXPECT_THAT(log, Not(HasSubstr("< Exec SQL >")));
        EXPECT_FALSE(fs::exists(Note()));
        return;
    }
    EXPECT_THAT(log, HasSubstr("Tabela VENDAS" + cut + "; o que ela deixou no banco foi liberado."));
    EXPECT_THAT(log, HasSubstr("Tabela FECHADAS" + cut + " e o que ela deixou no banco não pôde ser liberado ("));
    EXPECT_THAT(log, HasSubstr("venda fechada"));
    EXPECT_THAT(log, HasSubstr("Tabela FORNECEDORES" + cut + " e a tabela não tem linhas"));
    EXPECT_THAT(log, HasSubstr("< Exec SQL >: FORNECEDORES: drop"));
    EXPECT_THAT(log, HasSubstr("< Exec SQL >: ESTOQUE FOREIGN KEY (FORNECEDOR) REFERENCES FORNECEDORES (ID): create"));
    EXPECT_THAT(log, Not(HasSubstr("SUMIU")));
    EXPECT_EQ(NoteOf(pdvLive()), std::set<std::string>{"FECHADAS"});

    // Nothing more to make again: the next run does nothing but try the
    // refused table once more.
    fs::remove(this->log());
    ASSERT_EQ(Run({"-s"}).status, 0);
    const std::string again = ReadFile(this->log().string());
    EXPECT_THAT(again, Not(HasSubstr("< Exec SQL >"))) << again;
    EXPECT_THAT(again, HasSubstr("Tabela FECHADAS" + cut));
}

namespace {

// The script's side of the note, on the executor alone.
class IndexNoteScript : public testsupport::ExecutorOnDatabase {
protected:
    void SetUp() override { Open(std::string(kSchema) + kRows); }
};

}  // namespace

// A table is named for as long as its index statement runs, and a table
// named before the script stays named through a statement that builds
// another index on it; a table to be made again leaves the note once it is
// dropped. The caller's own hooks still run, and get their places back.
// Firebird 4 and later free what a cut left on their own: nothing is noted.
TEST_F(IndexNoteScript, ATableIsNamedWhileItsIndexIsBuilt) {
    Add("CREATE INDEX IX_VENDAS_NOME ON VENDAS (NOME)", "IX_VENDAS_NOME", dbc::dboIndex, dbc::odbCreate, "VENDAS");
    Add("CREATE INDEX IX_FECHADAS_TOTAL ON FECHADAS (TOTAL)", "IX_FECHADAS_TOTAL", dbc::dboIndex, dbc::odbCreate,
        "FECHADAS");
    Add("DROP TABLE VAZIA", "VAZIA", dbc::dboTable, dbc::odbDrop);
    Add("CREATE TABLE VAZIA (X INTEGER)", "VAZIA", dbc::dboTable, dbc::odbCreate);
    WriteNote(path + ".index-under-way", "FECHADAS\nVAZIA\n");
    TIndexUnderWay note(path);
    std::vector<std::set<std::string>> during;
    int after = 0;
    // What the file says, as the next run would read it.
    exec.OnBeforeStatementExecute = [&](dbc::TObject*, int) { during.push_back(NoteOf(path)); };
    exec.OnAfterStatementExecute = [&](dbc::TObject*, int) { ++after; };
    {
        TIndexUnderWay::TWatch watch(note, exec, zconn, {"VAZIA"}, [](const fs::path&) {});
        EXPECT_TRUE(exec.ExecuteScript()) << ::testing::PrintToString(errors);
    }
    using Names = std::set<std::string>;
    const Names first = testsupport::EngineHas(40) ? Names{"FECHADAS", "VAZIA"} : Names{"FECHADAS", "VAZIA", "VENDAS"};
    EXPECT_EQ(during, (std::vector<Names>{first, {"FECHADAS", "VAZIA"}, {"FECHADAS", "VAZIA"}, {"FECHADAS"}}));
    EXPECT_EQ(after, 4);
    EXPECT_EQ(NoteOf(path), Names{"FECHADAS"});
    EXPECT_EQ(ReadFile(note.Path().string()), "+FECHADAS\n");
    EXPECT_FALSE(exec.OnCheckBeforeRun);
    exec.OnBeforeStatementExecute(nullptr, 0);
    EXPECT_EQ(during.size(), 5u);
}

// A table seen empty that takes rows before the script reaches its drop is
// not dropped: before the first statement the script is refused whole, and
// in the middle it stops short of the drop. The row stays either way.
TEST_F(IndexNoteScript, ATableThatTookRowsIsNotDropped) {
    for (const bool early : {true, false}) {
        SCOPED_TRACE(early ? "rows before the script" : "rows while it runs");
        exec.Clear();
        errors.clear();
        zconn.Disconnect();
        testsupport::RunScript(path, "DELETE FROM VAZIA;");
        Add("CREATE INDEX IX_A ON VENDAS (ALTERADA)", "IX_A", dbc::dboIndex, dbc::odbCreate, "VENDAS");
        Add("DROP TABLE VAZIA", "VAZIA", dbc::dboTable, dbc::odbDrop);
        Add("CREATE TABLE VAZIA (X INTEGER)", "VAZIA", dbc::dboTable, dbc::odbCreate);
        if (early) testsupport::RunScript(path, "INSERT INTO VAZIA VALUES (7);");
        WriteNote(path + ".index-under-way", "VAZIA\n");
        TIndexUnderWay note(path);
        exec.OnAfterStatementExecute = [&](dbc::TObject*, int i) {
            if (!early && i == 0) {
                zeos::TZQuery q;
                q.SetConnection(&zconn);
                q.SetSQLText("INSERT INTO VAZIA VALUES (7)");
                q.ExecSQL();
            }
        };
        {
            TIndexUnderWay::TWatch watch(note, exec, zconn, {"VAZIA"}, [](const fs::path&) {});
            EXPECT_FALSE(exec.ExecuteScript());
        }
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_THAT(errors[0], HasSubstr("table VAZIA took rows after it was seen empty; it is not dropped"));
        zconn.Disconnect();
        const std::string db = testsupport::Engine().Dsn(path);
        EXPECT_EQ(Rows(db, "SELECT 'x=' || X FROM VAZIA"), "x=7\n");
        EXPECT_EQ(Rows(db, "SELECT 'n=' || COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'IX_A'"),
                  early ? "n=0\n" : "n=1\n");
        EXPECT_EQ(NoteOf(path), std::set<std::string>{"VAZIA"});
    }
}
