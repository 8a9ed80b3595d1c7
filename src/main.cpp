// Entry point: installs the terminal back end and runs start-up.
#include "resident/startup.h"

int main(int argc, char** argv) { return qv::resident::Main(argc, argv); }
