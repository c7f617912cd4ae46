#pragma once
// TdbcEncoding: the shared encoding objects of the engine's TdbcEncode values.

#include <string>

#include "engine/core/Types.h"
#include "platform/rtl/TextEncoding.h"

namespace dbc {

class TdbcEncoding {
public:
    // The shared encoding object; never freed by the caller.
    static const rtl::TEncoding* dbcGetEncoding(TdbcEncode aEncode);
    static std::string dbcGetBytes(const std::string& aValue, TdbcEncode aEncode);
    static void FreeEncodings();
};

}  // namespace dbc
