#include "app/FrmAtualizaBanco.h"
#include "app/LogFile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "platform/rtl/TextEncoding.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDatabase.h"

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

const char* const kLimitText = "Limite de Linhas Atingido! Limpando log...";

// The file's lines; every line must end with CR LF.
std::vector<std::string> LogLines(const std::string& path) {
    std::string text = ReadFile(path);
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t pos; (pos = text.find("\r\n", start)) != std::string::npos; start = pos + 2)
        lines.push_back(text.substr(start, pos - start));
    EXPECT_EQ(start, text.size()) << "text after the last CR LF";
    return lines;
}

// The message of a log line, after checking its time stamp.
std::string Message(const std::string& line) {
    static const std::regex form(R"(\[\d\d/\d\d/\d{4} \d\d:\d\d:\d\d\] : ([\s\S]*))");
    std::smatch m;
    if (!std::regex_match(line, m, form)) {
        ADD_FAILURE() << "not a log line: " << line;
        return "";
    }
    return m[1];
}

std::string NumberedLines(int count) {
    std::string text;
    for (int i = 1; i <= count; ++i) text += "[01/01/2026 00:00:00] : linha " + std::to_string(i) + "\r\n";
    return text;
}

class UpdateWindow : public testing::Test {
protected:
    // The window runs in this process: it takes the engine's settings as the
    // updater program would.
    UpdateWindow() : form(vcl::NewForm<TfrmAtualizaBanco>(nullptr)) {
        testsupport::Engine().ApplyProgramEnv();
        form->LogFolder = dir.path().string();
    }
    std::string LogPath() const { return dir.file("logUpdate.txt"); }

    TempDir dir;
    std::unique_ptr<TfrmAtualizaBanco> form;
};

}  // namespace

TEST_F(UpdateWindow, FirstMessageCreatesTheLogWithOneLine) {
    form->GravarLog("Updating target database...");
    std::vector<std::string> lines = LogLines(LogPath());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(Message(lines[0]), "Updating target database...");
    EXPECT_EQ(ReadFile(LogPath()).substr(0, 1), "[");  // no byte-order mark on a new file
}

// The cap is checked when a run starts, before its first message: 3000 lines
// or more are replaced by the limit line, and the message follows it.
TEST_F(UpdateWindow, LogIsCappedAtThreeThousandLines) {
    struct Case {
        int existing;
        size_t expectedLines;
        bool cleared;
    } cases[] = {
        {2998, 2999, false},
        {2999, 3000, false},
        {3000, 2, true},
        {4500, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.existing);
        WriteFile(LogPath(), NumberedLines(c.existing));
        LimitarLogEm(form->LogFolder);
        form->GravarLog("mensagem nova");
        std::vector<std::string> lines = LogLines(LogPath());
        ASSERT_EQ(lines.size(), c.expectedLines);
        EXPECT_EQ(Message(lines.back()), "mensagem nova");
        if (c.cleared)
            EXPECT_EQ(Message(lines[0]), kLimitText);
        else
            EXPECT_EQ(lines[0], "[01/01/2026 00:00:00] : linha 1");
    }
}

// A message with line breaks of its own adds several lines to the file, and
// the next run counts them all toward the cap; during a run the log only
// grows, so that the run keeps every line it wrote.
TEST_F(UpdateWindow, EmbeddedLineBreaksCountTowardTheCap) {
    WriteFile(LogPath(), NumberedLines(2998));
    form->GravarLog("primeira parte\r\nsegunda parte");
    std::vector<std::string> lines = LogLines(LogPath());
    ASSERT_EQ(lines.size(), 3000u);
    EXPECT_EQ(lines.back(), "segunda parte");

    form->GravarLog("depois");
    ASSERT_EQ(LogLines(LogPath()).size(), 3001u);

    LimitarLogEm(form->LogFolder);
    lines = LogLines(LogPath());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(Message(lines[0]), kLimitText);
}

// A log file with a byte-order mark keeps it, even when the cap empties it.
TEST_F(UpdateWindow, ClearedLogKeepsItsEncoding) {
    const rtl::TEncoding utf16(rtl::TEncoding::UTF16LE);
    WriteFile(LogPath(), utf16.Preamble() + utf16.GetBytes(NumberedLines(3000)));
    LimitarLogEm(form->LogFolder);
    form->GravarLog("ação");
    std::string bytes = ReadFile(LogPath());
    ASSERT_EQ(bytes.substr(0, 2), utf16.Preamble());
    std::string text = utf16.GetString(bytes.substr(2));
    EXPECT_NE(text.find(std::string("] : ") + kLimitText + "\r\n["), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.size() - 12), "] : ação\r\n");
}

TEST_F(UpdateWindow, ErrorMessagesGoToTheLogOnlyLogLinesToBoth) {
    form->Comparador2LogNextLine(nullptr, "Comparing databases...");
    EXPECT_EQ(form->statSB->SimpleText, "Comparing databases...");
    form->ExtractErrorMessage(nullptr, "Erro: tabela inexistente");
    EXPECT_EQ(form->statSB->SimpleText, "Comparing databases...");

    std::vector<std::string> lines = LogLines(LogPath());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(Message(lines[0]), "Comparing databases...");
    EXPECT_EQ(Message(lines[1]), "Erro: tabela inexistente");
}

// A log that cannot be written loses the line and nothing else: the handler
// returns normally and the status line is still updated.
TEST_F(UpdateWindow, UnwritableLogDoesNotStopTheRun) {
    fs::create_directory(LogPath());  // something holds the file's name
    testing::internal::CaptureStderr();
    EXPECT_NO_THROW(form->Comparador2LogNextLine(nullptr, "linha"));
    EXPECT_EQ(form->statSB->SimpleText, "linha");

    form->LogFolder = dir.file("pasta-que-nao-existe");
    EXPECT_NO_THROW(form->ExtractErrorMessage(nullptr, "erro"));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("logUpdate.txt"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir.file("pasta-que-nao-existe")));
}

TEST_F(UpdateWindow, ProgressShowsTheTruncatedPercentage) {
    struct Case {
        int value, max;
        const char* caption;
    } cases[] = {
        {50, 200, "Atualizando banco... 25%"},
        {1, 3, "Atualizando banco... 33%"},
        {2, 3, "Atualizando banco... 66%"},
        {3, 3, "Atualizando banco... 100%"},
        {0, 0, "Atualizando banco... 0%"},  // a one-statement script
        {5, 0, "Atualizando banco... 0%"},
        {-1, 3, "Atualizando banco... -33%"},  // toward zero, not down
        // Value * 100 is taken in 32 bits and wraps past 2^31.
        {30000000, 30000000, "Atualizando banco... -43%"},
    };
    EXPECT_EQ(form->pnl1->Caption, "Banco de dados");
    for (const Case& c : cases) {
        form->Comparador2ProgressUpdate(nullptr, c.value, c.max);
        EXPECT_EQ(form->pnl1->Caption, c.caption) << c.value << "/" << c.max;
        EXPECT_EQ(form->pbprogresso->Max, c.max);
        EXPECT_EQ(form->pbprogresso->Position, c.value);
    }
    EXPECT_FALSE(fs::exists(LogPath()));
}

TEST_F(UpdateWindow, ClickingTheCloseImageClosesTheWindow) {
    form->Show();
    form->img1->Click();
    EXPECT_FALSE(form->Visible);
}

namespace {

// Sets ATUALIZA_ROOT for the life of the object.
class RootSetting {
public:
    explicit RootSetting(const std::string& value) {
        if (const char* old = std::getenv("ATUALIZA_ROOT")) fOld = old;
        setenv("ATUALIZA_ROOT", value.c_str(), 1);
    }
    ~RootSetting() {
        if (fOld) setenv("ATUALIZA_ROOT", fOld->c_str(), 1);
        else unsetenv("ATUALIZA_ROOT");
    }

private:
    std::optional<std::string> fOld;
};

double SecondsOf(const std::function<void()>& f) {
    auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

TEST_F(UpdateWindow, NewWindowWithoutRunKindLogsOneLineAndFailsQuietly) {
    ASSERT_EQ(form->Tipo, "NONE");
    RootSetting root(dir.file("raiz"));
    double seconds = SecondsOf([&] { EXPECT_NO_THROW(form->ExecutarComparer()); });
    EXPECT_GE(seconds, 1.0);

    std::vector<std::string> lines = LogLines(LogPath());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(Message(lines[0]), "Nao foi especificado o tipo. Ir\xC3\xA1 dar erro.");
    EXPECT_THAT(Message(lines[1]), ::testing::StartsWith("Atualiza\xC3\xA7\xC3\xA3o NONE abandonada"));
    EXPECT_EQ(form->statSB->SimpleText, "");
    EXPECT_EQ(form->Conexao->Database, "");
    EXPECT_EQ(form->ConexaoNovo->Database, "");
    EXPECT_FALSE(form->Conexao->Connected());
}

// Each run kind opens its own pair; the fixed paths spell the SERVER folder
// both "bd" and "BD", and one installation folder serves both. Without the
// databases the run ends at the connection, and the log names the database.
TEST_F(UpdateWindow, RunKindSelectsItsDatabasePair) {
    const fs::path r = dir.path() / "raiz";
    fs::create_directories(r / "Vantriso/PDV/BD/Update");
    fs::create_directories(r / "Vantriso/Server/bd/Update");
    RootSetting root(r.string());
    struct Case {
        const char* tipo;
        fs::path live, reference;
    } cases[] = {
        {"PDV", r / "Vantriso/PDV/BD/DATPDV.fdb", r / "Vantriso/PDV/BD/Update/datpdvnovo.fdb"},
        {"SERVER", r / "Vantriso/Server/bd/base.fdb", r / "Vantriso/Server/bd/Update/basenovo.fdb"},
    };
    for (const Case& c : cases) {
        auto w = vcl::NewForm<TfrmAtualizaBanco>(nullptr);
        w->LogFolder = dir.path().string();
        w->Tipo = c.tipo;
        EXPECT_NO_THROW(w->ExecutarComparer());
        EXPECT_EQ(w->Conexao->Database, c.live.string());
        EXPECT_EQ(w->ConexaoNovo->Database, c.reference.string());
        EXPECT_FALSE(w->Conexao->Connected());
    }
    const std::string text = testsupport::ReadFile(LogPath());
    for (const Case& c : cases)
        EXPECT_NE(text.find("abandonada, nada foi alterado: banco " + c.live.string() + ": "), std::string::npos)
            << text;
}

// A run reaches its end, the close request, only when both databases open; a
// missing reference database stops it with the live one still connected, to be
// closed when the window goes.
TEST_F(UpdateWindow, RunReachesItsEndOnlyWithBothDatabases) {
    const fs::path r = dir.path() / "raiz";
    fs::create_directories(r / "Vantriso/Server/bd/Update");
    fs::create_directories(r / "Vantriso/PDV/BD");
    for (const fs::path& p : {r / "Vantriso/Server/bd/base.fdb", r / "Vantriso/Server/bd/Update/basenovo.fdb",
                              r / "Vantriso/PDV/BD/DATPDV.fdb"})
        testsupport::CreateTestDatabase(p.string(), "CREATE TABLE T (X INTEGER);");
    RootSetting root(r.string());
    struct Case {
        const char* tipo;
        bool reachesEnd;
    } cases[] = {{"SERVER", true}, {"PDV", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tipo);
        auto w = vcl::NewForm<TfrmAtualizaBanco>(nullptr);
        w->LogFolder = dir.path().string();
        w->Tipo = c.tipo;
        w->Show();  // showing starts the run
        EXPECT_EQ(w->Conexao->Connected(), !c.reachesEnd);
        EXPECT_FALSE(w->ConexaoNovo->Connected());
        vcl::Application->ProcessMessages();
        EXPECT_EQ(w->Visible, !c.reachesEnd);
    }
    // The engine logs the run that reached its end; the other wrote nothing.
    const std::string text = testsupport::ReadFile(LogPath());
    EXPECT_EQ(text.find("Comparing databases..."), text.rfind("Comparing databases...")) << text;
    EXPECT_NE(text.find("< Script executed succesfully! >"), std::string::npos) << text;
}
