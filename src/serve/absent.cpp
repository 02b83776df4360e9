// barpic.exe has no server: the Linux build is the one that serves.
#include "serve/serve.hpp"

namespace barpic {

int run_serve(int, char **, std::ostream &, std::ostream &err) noexcept {
    try {
        err << "barpic: serve: this build of barpic has no HTTP server (the Linux build has)\n";
    } catch (...) {
    }
    return 69;
}

} // namespace barpic
