/*
 * Takes the environment's LC_CTYPE locale, or C.UTF-8 when that cannot be set or its name shows no
 * UTF-8.
 */
#include "app/Utf8Locale.h"

#include <clocale>
#include <cstring>

namespace {

bool IsUtf8Locale() {
    const char* name = std::setlocale(LC_CTYPE, nullptr);
    return name && (std::strstr(name, "UTF-8") || std::strstr(name, "utf8") || std::strstr(name, "UTF8"));
}

}  // namespace

void UseUtf8FileNames() {
    if (!std::setlocale(LC_CTYPE, "") || !IsUtf8Locale()) std::setlocale(LC_CTYPE, "C.UTF-8");
}
