#include "app/LogFile.h"

#include <filesystem>
#include <iostream>

#include "platform/rtl/StringList.h"
#include "platform/rtl/SysUtils.h"

namespace {

const int kMaxLogLines = 3000;
const char* const kStampFormat = "[dd/mm/yyy hh:mm:ss";

}  // namespace

void GravarLogEm(const std::string& pasta, const std::string& texto) {
    // A log that cannot be written (folder read-only, file held by another
    // program) loses this line but must not stop the update: the exception
    // would reach the engine component that raised the event, which either
    // miscounts it as a failed step or abandons the run half way.
    try {
        std::string arquivo = (std::filesystem::path(pasta) / "logUpdate.txt").string();
        // The log is written whole to a file beside it that then takes its
        // place: a kill while writing leaves the old log, not an empty one.
        const std::string novo = arquivo + ".novo";
        rtl::TStringList linhas;
        if (rtl::FileExists(arquivo)) {
            linhas.LoadFromFile(arquivo);
            if (linhas.Count() >= kMaxLogLines) {
                linhas.Clear();
                linhas.Add(rtl::FormatDateTime(kStampFormat, rtl::Now()) + "] : Limite de Linhas Atingido! Limpando log...");
            }
        }
        linhas.Add(rtl::FormatDateTime(kStampFormat, rtl::Now()) + "] : " + texto);
        linhas.SaveToFile(novo);
        rtl::ReplaceFile(novo, arquivo);
    } catch (const std::exception& e) {
        std::cerr << "logUpdate.txt: " << e.what() << std::endl;
    }
}
