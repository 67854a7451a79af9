// quillbark-zip: command-line front end of the zip engine.
#include "engine/zip_engine.h"

#include <cstdio>

int main(int argc, char** argv) {
    (void)argc;
    (void)argv;
    std::fprintf(stderr, "usage: quillbark-zip l [--json] ARCHIVE [SPEC...]\n");
    return 1;
}
