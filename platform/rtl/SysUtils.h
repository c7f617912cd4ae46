#pragma once
// Stand-in for the run-time library's system utilities the updater uses: file
// errors, the command line, file existence, and date/time formatting with the
// regional separators.

#include <stdexcept>
#include <string>

namespace rtl {

// A file that cannot be opened for reading.
class EFOpenError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
// A file that cannot be created or written.
class EFCreateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// True for an existing file that is not a folder.
bool FileExists(const std::string& path);

// Puts the file `from` in the place of `to` in one step: whoever reads `to`
// finds the old content or the new, never a part, even after the writer was
// killed. Raises EFCreateError.
void ReplaceFile(const std::string& from, const std::string& to);

// The process's arguments as the system started it: 0 is the program, 1 the
// first argument; an index past the last argument gives "".
int ParamCount();
std::string ParamStr(int index);

// The regional settings in force when the program started. On this system the
// date separator is "/" and the time separator ":".
struct TFormatSettings {
    char DateSeparator = '/';
    char TimeSeparator = ':';
};
extern TFormatSettings FormatSettings;

// A local calendar date and time of day.
struct TDateTime {
    int Year = 1899, Month = 12, Day = 30;
    int Hour = 0, Minute = 0, Second = 0, MSec = 0;
};

TDateTime Now();

// Patterns: d dd (day), m mm (month; minutes right after an hour field),
// y yy (two-digit year), yyy or more (four-digit year), h hh, n nn, s ss,
// z zzz (milliseconds), "/" and ":" (the regional separators), text in single
// or double quotes copied as it is; any other character is copied as it is.
std::string FormatDateTime(const std::string& format, const TDateTime& t,
                           const TFormatSettings& settings = FormatSettings);

}  // namespace rtl
