// Databases that a running Firebird server holds: the embedded engine cannot
// open them, so fbschema and the updater must reach them through the server.
// These tests start a private server of their own.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/zeos/ZConnection.h"
#include "tests/fbschema/FbSchemaTestSupport.h"
#include "tests/support/FirebirdServer.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/TestEngine.h"
#include "tests/support/UpdaterRun.h"

namespace fs = std::filesystem;
using fbschematest::Fbschema;
using testsupport::FirebirdServer;
using testsupport::ReadFile;

namespace {

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Another user of the store, connected through the server, keeps the file
// open there for as long as the connection lives.
std::unique_ptr<zeos::TZConnection> HeldOpen(const std::string& url) {
    auto c = std::make_unique<zeos::TZConnection>();
    c->Database = url;
    c->User = "SYSDBA";
    c->Password = FirebirdServer::Password();
    c->Connect();
    return c;
}

TEST(FbSchemaServer, DiffAndApplyThroughTheServerNeedsServer) {
    FirebirdServer server;
    SKIP_WITHOUT_SERVER(server);
    const std::string live = (server.Folder() / "live.fdb").string();
    const std::string reference = (server.Folder() / "reference.fdb").string();
    testsupport::CreateTestDatabase(live, fbschematest::kLiveScript);
    testsupport::CreateTestDatabase(reference, fbschematest::ReferenceWithDescription());
    const auto held = HeldOpen(server.Url(live));
    // The server collects the record versions the creation left in a thread
    // of its own, whenever it comes to them; a sweep collects them all now,
    // so that a page that changes after it is one the diff wrote.
    const auto sweep = testsupport::RunProcess({testsupport::Engine().Gfix(), "-sweep", server.Url(live)},
                                               {"ISC_USER=SYSDBA", std::string("ISC_PASSWORD=") + server.Password()});
    ASSERT_EQ(sweep.exitCode, 0) << sweep.out << sweep.err;

    const std::string before = ReadFile(live);
    // The password from a file, as gbak and isql take it.
    const std::string passwordFile = (server.Folder() / "password.txt").string();
    testsupport::WriteFile(passwordFile, std::string(server.Password()) + "\n");
    const auto diff = Fbschema({"diff", server.Url(reference), server.Url(live), "-fetch_password", passwordFile});
    ASSERT_EQ(diff.exitCode, 0) << diff.err;
    EXPECT_TRUE(Has(diff.out, "CREATE TABLE VENDA")) << diff.out;
    EXPECT_EQ(fbschematest::ChangedPages(before, ReadFile(live)), std::vector<long>{});

    // The copy is taken while the server and another user hold the database:
    // it is whole and opens on its own, with the structure from before.
    const std::string isqlBefore = testsupport::IsqlExtract(server.Url(live));
    const std::string copy = (server.Folder() / "copy.bak").string();
    const auto apply = Fbschema({"apply", server.Url(reference), server.Url(live), "--backup", copy},
                                {std::string("ISC_PASSWORD=") + server.Password()});
    ASSERT_EQ(apply.exitCode, 0) << apply.out << apply.err;
    EXPECT_EQ(testsupport::IsqlExtract(server.Url(live)), testsupport::IsqlExtract(server.Url(reference)));
    EXPECT_FALSE(fs::exists(live + ".delta"));
    EXPECT_EQ(testsupport::IsqlExtract(server.Url(copy)), isqlBefore);
    const auto again = Fbschema({"diff", server.Url(reference), server.Url(live), "--password", server.Password()});
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_TRUE(Has(again.err, "already has the structure")) << again.err;
}

// A server checks the login, as the embedded engine never does: a wrong
// password is a database that cannot be opened, and it is not repeated.
TEST(FbSchemaServer, WrongPasswordNeedsServer) {
    FirebirdServer server;
    SKIP_WITHOUT_SERVER(server);
    const std::string live = (server.Folder() / "live.fdb").string();
    testsupport::CreateTestDatabase(live, fbschematest::kLiveScript);
    for (const auto& r : {Fbschema({"diff", server.Url(live), server.Url(live), "--password", "Senha-Errada"}),
                          Fbschema({"apply", server.Url(live), server.Url(live)}, {"ISC_PASSWORD=Senha-Errada"})}) {
        EXPECT_EQ(r.exitCode, 2) << r.err;
        EXPECT_TRUE(Has(r.err, server.Url(live))) << r.err;
        EXPECT_TRUE(Has(r.err, "user name and password are not defined")) << r.err;
        EXPECT_FALSE(Has(r.err + r.out, "Senha-Errada")) << r.err;
    }
}

class UpdaterServer : public testsupport::UpdaterRun {};

// The store's server holds the live database: without ATUALIZA_HOST the run
// cannot open it; with it the run goes through the server, takes its safety
// copy in backup mode and updates the database while it stays open.
TEST_F(UpdaterServer, UpdatesThroughAtualizaHostNeedsServer) {
    FirebirdServer server;
    SKIP_WITHOUT_SERVER(server);
    MakePdv(fbschematest::kLiveScript, fbschematest::kReferenceScript);
    const std::string live = pdvLive().string();
    const std::string before = testsupport::IsqlExtract(live);
    const auto held = HeldOpen(server.Url(live));
    // No host: on an engine whose databases a server always holds, the
    // engine's own would otherwise stand in.
    env = std::string("ISC_PASSWORD=") + server.Password() + " ATUALIZA_HOST=";

    ASSERT_EQ(Run({"-s"}).status, 0);
    std::string text = ReadFile(log().string());
    EXPECT_TRUE(Has(text, "Atualização PDV abandonada, nada foi alterado")) << text;

    env += " ATUALIZA_HOST=127.0.0.1/" + std::to_string(server.Port());
    const auto run = Run({"-s"});
    ASSERT_EQ(run.status, 0) << run.err;
    text = ReadFile(log().string());
    EXPECT_TRUE(Has(text, "Atualização PDV concluída sem erros.")) << text;
    EXPECT_EQ(testsupport::IsqlExtract(server.Url(live)), testsupport::IsqlExtract(server.Url(pdvReference().string())));

    // The copy is whole and opens on its own: no delta file, normal state.
    fs::path copy;
    for (const auto& e : fs::directory_iterator(pdvLive().parent_path()))
        if (Has(e.path().filename().string(), ".before-update-")) copy = e.path();
    ASSERT_FALSE(copy.empty()) << text;
    EXPECT_TRUE(Has(text, copy.string())) << text;
    EXPECT_FALSE(fs::exists(live + ".delta"));
    EXPECT_EQ(testsupport::IsqlExtract(copy.string()), before);
}

}  // namespace
