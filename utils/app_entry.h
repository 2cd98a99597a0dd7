#pragma once

namespace korv {
// Starts the application in this process and runs its event loop.
int runKorvaniApp(int argc, char** argv);
}
