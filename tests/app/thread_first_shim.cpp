// Preloaded into the program by a test: the first thread the program
// starts asks Qt for its thread data before the thread that started it
// goes on, as a run or reader begun at the start may do on a busy machine.
// Qt takes the first thread that asks for its main thread.

#include <QThread>

#include <dlfcn.h>
#include <pthread.h>
#include <semaphore.h>

#include <atomic>

namespace {

struct FirstStart {
    void* (*routine)(void*);
    void* argument;
    sem_t asked;
};

void* askFirst(void* data) {
    auto* first = static_cast<FirstStart*>(data);
    void* (*routine)(void*) = first->routine;
    void* argument = first->argument;
    (void)QThread::currentThread();
    sem_post(&first->asked);
    return routine(argument);
}

std::atomic<bool> started{false};

}  // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*routine)(void*),
                              void* argument) {
    using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static const auto create = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
    if (started.exchange(true)) return create(thread, attr, routine, argument);
    FirstStart first{routine, argument, {}};
    sem_init(&first.asked, 0, 0);
    const int result = create(thread, attr, askFirst, &first);
    if (result == 0)
        while (sem_wait(&first.asked) != 0) {
        }
    sem_destroy(&first.asked);
    return result;
}
