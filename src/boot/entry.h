// The program's entry after the C runtime has started.
#pragma once

int VelmarchMain(int argc, char** argv);
