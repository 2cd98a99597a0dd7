#include "utils/app_entry.h"

int main(int argc, char** argv) { return korv::runKorvaniApp(argc, argv); }
