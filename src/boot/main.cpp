#include <cstdio>

#include "boot/entry.h"

int main(int argc, char** argv) { return VelmarchMain(argc, argv); }
