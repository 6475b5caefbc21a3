// A library for LD_PRELOAD that makes operator new throw std::bad_alloc on
// the threads and at the sizes the environment names, so that a test can
// run the real zem_rd out of memory on one kind of thread at a time, which
// a limit of the address space cannot aim at:
//
//   ZEM_FAIL_NEW_ON        "main": the process's first thread, the walking
//                          thread; "others": every other thread
//   ZEM_FAIL_NEW_AT_LEAST  only requests of at least this many bytes (0)
//   ZEM_FAIL_NEW_BELOW     only requests of fewer bytes (no bound)
//   ZEM_FAIL_NEW_AFTER     this many of those requests succeed first (0)
//   ZEM_FAIL_NEW_REPORT    a file that receives, at exit, how many failed
//
// Without ZEM_FAIL_NEW_ON every request is served as usual, by malloc.
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

struct Failing {
    bool active = false;
    bool on_main = false;
    std::size_t at_least = 0;
    std::size_t below = SIZE_MAX;
    std::uint64_t after = 0;
    const char* report = nullptr;
};

Failing failing;
std::atomic<std::uint64_t> chosen{0};  // requests that met the conditions
std::atomic<std::uint64_t> failed{0};

std::uint64_t number_from(const char* name, std::uint64_t otherwise) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? std::strtoull(value, nullptr, 10) : otherwise;
}

__attribute__((constructor)) void read_the_environment() {
    const char* on = std::getenv("ZEM_FAIL_NEW_ON");
    if (on == nullptr) return;
    failing.on_main = std::strcmp(on, "main") == 0;
    failing.at_least = number_from("ZEM_FAIL_NEW_AT_LEAST", 0);
    failing.below = number_from("ZEM_FAIL_NEW_BELOW", SIZE_MAX);
    failing.after = number_from("ZEM_FAIL_NEW_AFTER", 0);
    failing.report = std::getenv("ZEM_FAIL_NEW_REPORT");
    failing.active = failing.on_main || std::strcmp(on, "others") == 0;
}

__attribute__((destructor)) void write_the_report() {
    if (failing.report == nullptr) return;
    if (std::FILE* file = std::fopen(failing.report, "w")) {
        std::fprintf(file, "%llu\n", static_cast<unsigned long long>(failed.load()));
        std::fclose(file);
    }
}

bool fails(std::size_t size) {
    if (!failing.active || size < failing.at_least || size >= failing.below) return false;
    const bool on_main = syscall(SYS_gettid) == getpid();
    if (on_main != failing.on_main) return false;
    if (chosen.fetch_add(1) < failing.after) return false;
    failed.fetch_add(1);
    return true;
}

void* allocate(std::size_t size) {
    if (fails(size)) throw std::bad_alloc();
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
