#pragma once
// The command-line tools read and write UTF-8, as the settings files are.
// On Linux the terminal does. On Windows the console's code page is the
// user's old OEM one and the narrow arguments are in the ANSI one: the
// console is switched to UTF-8 for the tool's run, and the arguments are
// taken from the wide command line. (price-lookup.manifest asks for UTF-8 as
// the ANSI code page too, for narrow file names; Windows 10 1903 and later.)
#include <string>
#include <vector>

namespace platform {

void useUtf8Console();

// The program's arguments in UTF-8, argv[0] included.
std::vector<std::string> utf8Arguments(int argc, char** argv);

} // namespace platform
