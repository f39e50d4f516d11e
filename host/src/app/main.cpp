#include <csignal>

#include "app/app.hpp"

int main(int argc, char** argv) {
    // A peer that hangs up mid-write must fail that write, not end the process.
    std::signal(SIGPIPE, SIG_IGN);
    return folioray::runApp(argc, argv);
}
