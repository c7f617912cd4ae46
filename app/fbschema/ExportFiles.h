#pragma once
// The names of export --dir's files: kind and object name only, and never
// one file for two objects. Tables "A/B", "A\B" and "A_B" once shared
// table_A_B_body.sql, the last written winning.

#include <set>
#include <string>

namespace fbschema {

class TExportFileNames {
public:
    // "kind_name_", to which "body.sql" and "header.sql" are added. A name
    // that cannot stand in a file name as it is, or whose file another
    // object has (names that differ only in case are one file on some
    // disks), gets a suffix drawn from the name itself.
    std::string Base(const std::string& kind, const std::string& name);

private:
    std::set<std::string> fTaken;  // in lower case
};

}  // namespace fbschema
