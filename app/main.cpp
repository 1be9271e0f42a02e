// The program: its start-up (Program.cpp) without test switches.
#include "app/Program.h"

int main(int argc, char** argv) { return qm::RunProgram(argc, argv); }
