#include "app/LogFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "platform/rtl/StringList.h"
#include "platform/rtl/SysUtils.h"

namespace {

const int kMaxLogLines = 3000;
const char* const kStampFormat = "[dd/mm/yyy hh:mm:ss";

std::string Carimbo() { return rtl::FormatDateTime(kStampFormat, rtl::Now()); }

// The log, open and locked: shared by the programs that append to it, whose
// single writes at the end never mix, and exclusive for the run that cuts it
// back. The cut puts a new file under the log's name; an appender that opened
// the old one finds that out once it has the lock, and opens the new one.
class TLogAberto {
public:
    TLogAberto(const std::string& arquivo, int flags, int trava) {
        while (true) {
            fFd = ::open(arquivo.c_str(), flags | O_CLOEXEC, 0644);
            if (fFd < 0) {
                fErro = std::strerror(errno);
                return;
            }
            int r;
            while ((r = ::flock(fFd, trava)) != 0 && errno == EINTR) {
            }
            if (r != 0) {
                fErro = std::strerror(errno);
                return;
            }
            struct stat aberto {}, nome {};
            if (::fstat(fFd, &aberto) == 0 && ::stat(arquivo.c_str(), &nome) == 0 && aberto.st_ino == nome.st_ino &&
                aberto.st_dev == nome.st_dev)
                return;
            ::close(fFd);
        }
    }
    ~TLogAberto() {
        if (fFd >= 0) ::close(fFd);  // the lock goes with it
    }
    TLogAberto(const TLogAberto&) = delete;
    TLogAberto& operator=(const TLogAberto&) = delete;

    // Empty when the file is open and locked.
    const std::string& Erro() const { return fErro; }

    // A line goes in the encoding the file's byte-order mark names (none:
    // the ANSI code page), as one write.
    std::string Acrescentar(const std::string& linha) {
        char inicio[3];
        const ssize_t lidos = ::pread(fFd, inicio, sizeof inicio, 0);
        const std::string marca(inicio, lidos > 0 ? static_cast<size_t>(lidos) : 0);
        rtl::TEncoding::Kind codificacao = rtl::TEncoding::ANSI;
        for (rtl::TEncoding::Kind k : {rtl::TEncoding::UTF8, rtl::TEncoding::UTF16LE, rtl::TEncoding::UTF16BE})
            if (marca.rfind(rtl::TEncoding(k).Preamble(), 0) == 0) {
                codificacao = k;
                break;
            }
        const std::string bytes = rtl::TEncoding(codificacao).GetBytes(linha);
        for (size_t feito = 0; feito < bytes.size();) {
            const ssize_t n = ::write(fFd, bytes.data() + feito, bytes.size() - feito);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return std::strerror(n < 0 ? errno : EIO);
            feito += static_cast<size_t>(n);
        }
        return {};
    }

private:
    int fFd = -1;
    std::string fErro;
};

const int kAcrescentar = O_RDWR | O_APPEND | O_CREAT;

}  // namespace

std::string ArquivoDeLog(const std::string& pasta) {
    return (std::filesystem::path(pasta) / "logUpdate.txt").string();
}

bool GravarLogEm(const std::string& pasta, const std::string& texto) {
    // A log that cannot be written (folder read-only, file held by another
    // program) loses this line but must not stop the update: an exception
    // would reach the engine component that raised the event, which either
    // miscounts it as a failed step or abandons the run half way.
    const std::string arquivo = ArquivoDeLog(pasta);
    TLogAberto log(arquivo, kAcrescentar, LOCK_SH);
    std::string erro = log.Erro();
    if (erro.empty()) erro = log.Acrescentar(Carimbo() + "] : " + texto + "\r\n");
    if (erro.empty()) return true;
    std::cerr << "logUpdate.txt: Cannot write file \"" << arquivo << "\". " << erro << std::endl;
    return false;
}

void LimitarLogEm(const std::string& pasta) {
    const std::string arquivo = ArquivoDeLog(pasta);
    try {
        TLogAberto log(arquivo, O_RDWR, LOCK_EX);
        // No log yet; or one the first line will say cannot be written.
        if (!log.Erro().empty()) return;
        rtl::TStringList linhas;
        linhas.LoadFromFile(arquivo);
        if (linhas.Count() < kMaxLogLines) return;
        linhas.Clear();
        linhas.Add(Carimbo() + "] : Limite de Linhas Atingido! Limpando log...");
        // Written whole beside the log, then put in its place: a kill while
        // writing leaves the old log, not an empty one.
        const std::string novo = arquivo + ".novo";
        linhas.SaveToFile(novo);
        rtl::ReplaceFile(novo, arquivo);
    } catch (const std::exception& e) {
        std::cerr << "logUpdate.txt: " << e.what() << std::endl;
    }
}

std::string LogInacessivel(const std::string& pasta) {
    return TLogAberto(ArquivoDeLog(pasta), kAcrescentar, LOCK_SH).Erro();
}
