// Writes, to the file named by W16_PROBE_OUT, one line per argument and then what it sees of its
// start: whether it leads a session of its own, whether its standard streams are /dev/null, and
// whether the descriptor named by W16_PROBE_FD (one the starter had open) reached it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

static bool is_dev_null(int fd) {
    struct stat a, b;
    return fstat(fd, &a) == 0 && stat("/dev/null", &b) == 0 && S_ISCHR(a.st_mode) &&
           a.st_rdev == b.st_rdev;
}

int main(int argc, char** argv) {
    const char* out = std::getenv("W16_PROBE_OUT");
    if (!out) return 1;
    std::FILE* f = std::fopen(out, "w");
    if (!f) return 1;
    for (int i = 1; i < argc; ++i) std::fprintf(f, "arg:%s\n", argv[i]);
    std::fprintf(f, "setsid:%d\n", getsid(0) == getpid() ? 1 : 0);
    std::fprintf(f, "null:%d%d%d\n", is_dev_null(0), is_dev_null(1), is_dev_null(2));
    const char* fd = std::getenv("W16_PROBE_FD");
    std::fprintf(f, "inherited:%d\n", fd && fcntl(std::atoi(fd), F_GETFD) != -1 ? 1 : 0);
    std::fclose(f);
    return 0;
}
