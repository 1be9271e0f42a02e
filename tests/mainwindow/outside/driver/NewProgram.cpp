// A newer program for the upgrade tests, an executable of this machine: "--version" answers
// QM_TEST_VERSION (else "99"); started otherwise, it writes its process id to "<its path>.started"
// and waits a minute for the test to end it.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        const char* v = std::getenv("QM_TEST_VERSION");
        std::printf("%s\n", v && *v ? v : "99");
        return 0;
    }
    std::ofstream(std::string(argv[0]) + ".started") << ::getpid() << "\n";
    ::sleep(60);
    return 0;
}
