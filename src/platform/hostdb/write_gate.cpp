/*
 * Maps a small side file beside a database and keeps in it a process-shared, robust mutex, so
 * connections in different programs queue for the write lock in the kernel. forFile hands out one
 * gate per path per process through a registry of weak pointers, making or reusing the file's
 * mutex while holding an flock on the file. take waits on that mutex until a monotonic deadline,
 * and each Taken::Yes is to be matched by one release.
 */
#include "write_gate.h"

#include <QHash>

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <mutex>

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv {

// The layout every program maps; magic and size are checked before the mutex is used, so a file of
// another size is initialised anew.
struct WriteGate::Shared {
    std::uint32_t magic;
    std::uint32_t size;
    pthread_mutex_t mutex;
};

namespace {

constexpr std::uint32_t kMagic = 0x4b564757;  // "KVGW"

// Made once per file, under the file's own lock, so that two programs
// opening the database together never both make the mutex.
bool initialise(WriteGate::Shared* s) {
    pthread_mutexattr_t attr;
    if (pthread_mutexattr_init(&attr) != 0) return false;
    bool ok = pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED) == 0 &&
              pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST) == 0 &&
              pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_ERRORCHECK) == 0 &&
              pthread_mutex_init(&s->mutex, &attr) == 0;
    // The attribute is destroyed on every path after its init succeeded, including when a setter
    // or the mutex init fails.
    pthread_mutexattr_destroy(&attr);
    if (!ok) return false;
    s->size = sizeof(WriteGate::Shared);
    // Release store after the mutex is made, paired with the acquire load in forFile: a reader
    // that sees the magic also sees a made mutex.
    __atomic_store_n(&s->magic, kMagic, __ATOMIC_RELEASE);
    return true;
}

std::mutex& registryMutex() {
    static std::mutex m;
    return m;
}
QHash<QString, std::weak_ptr<WriteGate>>& registry() {
    static QHash<QString, std::weak_ptr<WriteGate>> r;
    return r;
}

}  // namespace

WriteGate::WriteGate(int fd, Shared* shared) : fd_(fd), shared_(shared) {}

WriteGate::~WriteGate() {
    if (shared_) ::munmap(shared_, sizeof(Shared));
    if (fd_ >= 0) ::close(fd_);
}

std::shared_ptr<WriteGate> WriteGate::forFile(const QString& databasePath) {
    if (databasePath.isEmpty()) return nullptr;
    std::lock_guard lock(registryMutex());
    // A gate still owned elsewhere is shared; an expired entry is overwritten by the insert below.
    if (auto known = registry().value(databasePath).lock()) return known;

    const QByteArray path = (databasePath + QStringLiteral("-kvgate")).toUtf8();
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    Shared* shared = nullptr;
    bool ok = false;
    // The flock only serialises the check-and-make between programs and is dropped at once; the
    // mutex does the queueing.
    if (::flock(fd, LOCK_EX) == 0) {
        struct stat st{};
        if (::fstat(fd, &st) == 0 &&
            (st.st_size >= off_t(sizeof(Shared)) || ::ftruncate(fd, sizeof(Shared)) == 0)) {
            void* p = ::mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
            if (p != MAP_FAILED) {
                shared = static_cast<Shared*>(p);
                // A file another program made is used as it stands; one
                // never made (new, or its maker died half-way) is made now.
                ok = (__atomic_load_n(&shared->magic, __ATOMIC_ACQUIRE) == kMagic && shared->size == sizeof(Shared))
                         ? true
                         : initialise(shared);
            }
        }
        ::flock(fd, LOCK_UN);
    }
    if (!ok) {
        if (shared) ::munmap(shared, sizeof(Shared));
        ::close(fd);
        return nullptr;
    }
    // The gate now owns fd and mapping; the destructor unmaps and closes them.
    std::shared_ptr<WriteGate> gate(new WriteGate(fd, shared));
    registry().insert(databasePath, gate);
    return gate;
}

WriteGate::Taken WriteGate::take(std::chrono::steady_clock::time_point deadline) {
    // steady_clock is CLOCK_MONOTONIC.
    const auto since = deadline.time_since_epoch();
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(since);
    timespec at{};
    // For a deadline 2.5 s after the clock's epoch: tv_sec 2, tv_nsec 500000000.
    at.tv_sec = time_t(secs.count());
    at.tv_nsec = long(std::chrono::duration_cast<std::chrono::nanoseconds>(since - secs).count());
    switch (pthread_mutex_clocklock(&shared_->mutex, CLOCK_MONOTONIC, &at)) {
    case 0: return Taken::Yes;
    // With a robust mutex EOWNERDEAD still leaves this thread holding it; marking it consistent
    // keeps its next unlock from making it unrecoverable.
    case EOWNERDEAD:
        // Its holder died: whatever it guarded is the engine's to undo.
        pthread_mutex_consistent(&shared_->mutex);
        return Taken::Yes;
    case ETIMEDOUT: return Taken::TimedOut;
    default: return Taken::Skipped;  // EDEADLK (this thread holds it), ENOTRECOVERABLE
    }
}

// The error-checking type makes an unlock by a thread not holding it fail; the result is ignored.
void WriteGate::release() { pthread_mutex_unlock(&shared_->mutex); }

}  // namespace kv
