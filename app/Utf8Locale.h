#pragma once

// The client library turns file names between UTF-8 and the system's
// character set through the C locale; left at "C" it refuses every accented
// folder name. A system without a UTF-8 locale of its own still names its
// files in UTF-8 here. Call first thing in main.
void UseUtf8FileNames();
