// Preloaded into a session to make thread creation fail on demand, as it fails near the
// process's limit of threads or of memory (which do not hold for root, who runs the tests): while
// the file named by W16_TEST_THREAD_BUDGET holds a number N >= 0, the next N threads are made and
// every one after them fails with EAGAIN. Without the file, threads are made as always.
#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>

#include <cstdio>
#include <cstdlib>

namespace {
pthread_mutex_t budget_lock = PTHREAD_MUTEX_INITIALIZER;

// Takes one thread from the budget: false when it is spent.
bool take_one() {
    const char* path = std::getenv("W16_TEST_THREAD_BUDGET");
    if (!path) return true;
    pthread_mutex_lock(&budget_lock);
    bool ok = true;
    if (FILE* f = std::fopen(path, "r+")) {
        long n = -1;
        if (std::fscanf(f, "%ld", &n) == 1 && n >= 0) {
            ok = n > 0;
            if (ok) {
                std::rewind(f);
                std::fprintf(f, "%ld        \n", n - 1);
            }
        }
        std::fclose(f);
    }
    pthread_mutex_unlock(&budget_lock);
    return ok;
}
}  // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*),
                              void* arg) {
    using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static Create real = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
    if (!take_one()) return EAGAIN;
    return real(thread, attr, start, arg);
}
