/*
 * Runs fbschema on the arguments after the program name and returns its result as exit status.
 */
#include <iostream>
#include <string>
#include <vector>

#include "app/Utf8Locale.h"
#include "app/fbschema/FbSchema.h"

int main(int argc, char** argv) {
    UseUtf8FileNames();
    return fbschema::Main(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
