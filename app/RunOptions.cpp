/*
 * Turns the command line into one options value and builds the texts that answer help and version
 * requests. Parsing works on a plain list of strings and touches no global state; a separate
 * accessor feeds it the process's own arguments and keeps the result. Nothing is printed and no
 * exit happens here, so the caller must act on Action.
 */
#include "app/RunOptions.h"

#include <ibase.h>

#include <utility>

#include "platform/rtl/SysUtils.h"

namespace {

const char* const kVersion = "1.1.0";

}  // namespace

TRunOptions ParseRunOptions(const std::vector<std::string>& args) {
    TRunOptions o;
    bool help = false, version = false;
    // Each flag's bool also records that it was seen, so all of them must start false.
    const std::pair<const char*, bool*> known[] = {
        {"-s", &o.Silent}, {"--dry-run", &o.DryRun}, {"--help", &help}, {"--version", &version}};
    for (const std::string& a : args) {
        bool* flag = nullptr;
        for (auto [name, f] : known)
            if (a == name) flag = f;
        // Matching is exact and case-sensitive: "-S" ends here. Flags read earlier stay set in the
        // result, so Action must be checked before them.
        if (!flag) {
            o.Action = TRunOptions::raUsageError;
            o.Error = "argumento desconhecido: \"" + a + "\"";
            return o;
        }
        if (*flag) {
            o.Action = TRunOptions::raUsageError;
            o.Error = "argumento repetido: " + a;
            return o;
        }
        *flag = true;
    }
    // Decided after the loop, so "--help -x" is a usage error, while "--version --help" gives
    // help.
    if (help) o.Action = TRunOptions::raHelp;
    else if (version) o.Action = TRunOptions::raVersion;
    return o;
}

const TRunOptions& ProcessRunOptions() {
    // Parsed on the first call; index 0, the program's name, is skipped.
    static const TRunOptions options = [] {
        std::vector<std::string> args;
        for (int i = 1; i <= rtl::ParamCount(); ++i) args.push_back(rtl::ParamStr(i));
        return ParseRunOptions(args);
    }();
    return options;
}

// The exit codes 2 and 3 in this text repeat kExitCannotRun and kExitUsage and must change with
// them.
std::string UsageText() {
    return "Uso: atualiza-banco [-s] [--dry-run]\n"
           "     atualiza-banco --help | --version\n"
           "\n"
           "Atualiza a estrutura dos bancos PDV e SERVER da loja pela dos bancos de\n"
           "referência que ficam ao lado deles, um depois do outro.\n"
           "\n"
           "  (sem argumentos)  atualiza e mostra uma mensagem no fim\n"
           "  -s                atualiza sem mensagem no fim (a tarefa agendada)\n"
           "  --dry-run         lê e compara os bancos e grava os scripts em updatePDV.sql\n"
           "                    e updateSERVER.sql, ao lado do log; não altera nada nem\n"
           "                    tira cópia de segurança (com ou sem -s)\n"
           "  --help            mostra este texto\n"
           "  --version         mostra a versão do programa e da biblioteca cliente do Firebird\n"
           "\n"
           "O log fica em logUpdate.txt, ao lado do programa.\n"
           "Código de saída: 0 o programa chegou ao fim (o log diz o que cada atualização fez);\n"
           "2 o log ou a trava ao lado do programa não pôde ser gravado, nada foi atualizado;\n"
           "3 argumento inválido.\n";
}

std::string ProgramVersion() { return kVersion; }

std::string ClientLibraryVersion() {
    // The client call takes no buffer size, so the array must hold the whole version string.
    char client[256] = {};
    isc_get_client_version(client);
    return client;
}

std::string VersionText() {
    return std::string("atualiza-banco ") + kVersion + "\nBiblioteca cliente do Firebird: " + ClientLibraryVersion() +
           "\n";
}
