/* Loaded into a program with LD_PRELOAD, this library makes one call of a
 * chosen function go wrong, and counts the calls of every function it
 * watches. It is steered by the environment:
 *
 *   FAULT_FUNCTION  the function whose call goes wrong (a name of kFunctions)
 *   FAULT_CALL      which call, counting from 1, or "every": each one
 *   FAULT_KIND      "fail" (the default): the call fails as the system would;
 *                   "fail then memory": so does the first allocation after it;
 *                   "short": a read or write moves fewer bytes than asked;
 *                   "eintr": a read or write is interrupted before it starts
 *   FAULT_COUNTS    a file that receives a "name count" line for each
 *                   function watched at exit, also for those never called
 *   FAULT_PLANT     text that another run puts at the output's path just
 *                   before the first open that would create a file: that
 *                   open then finds a file there holding it (nothing else
 *                   goes wrong)
 *
 * Functions of the same family share one count: open, open64 and openat are
 * all "open"; aligned_alloc and posix_memalign (which a C++ library may use
 * instead) are both "aligned_alloc". Allocations go straight to the C
 * library's own allocator, so that none of this needs memory from the
 * functions it watches. */
/* Both the functions of 32-bit and of 64-bit offsets are defined here, each under its own name. */
#undef _FILE_OFFSET_BITS
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

extern void *__libc_malloc(size_t size);
extern void *__libc_calloc(size_t count, size_t size);
extern void *__libc_realloc(void *memory, size_t size);
extern void *__libc_memalign(size_t alignment, size_t size);

/* The functions it watches, by the names the environment and the counts use:
 * the one list of them, which the counts file gives in full. */
#define WATCHED_FUNCTIONS(X)            \
    X(kRead, "read")                    \
    X(kWrite, "write")                  \
    X(kClose, "close")                  \
    X(kOpen, "open")                    \
    X(kFstat, "fstat")                  \
    X(kLstat, "lstat")                  \
    X(kFcntl, "fcntl")                  \
    X(kMadvise, "madvise")              \
    X(kMalloc, "malloc")                \
    X(kCalloc, "calloc")                \
    X(kRealloc, "realloc")              \
    X(kAlignedAlloc, "aligned_alloc")   \
    X(kPthreadCreate, "pthread_create") \
    X(kUnlink, "unlink")                \
    X(kFtruncate, "ftruncate")
#define FUNCTION_ENUMERATOR(enumerator, name) enumerator,
#define FUNCTION_NAME(enumerator, name) name,
enum Function { WATCHED_FUNCTIONS(FUNCTION_ENUMERATOR) kFunctionCount };
static const char *const kFunctions[kFunctionCount] = {WATCHED_FUNCTIONS(FUNCTION_NAME)};

enum Kind { kFail, kFailThenMemory, kShort, kEintr };

static unsigned long g_counts[kFunctionCount];
static int g_set_up;
static int g_target = -1;
static unsigned long g_target_call;
static int g_every_call;
static enum Kind g_kind = kFail;
/* Set once the call went wrong, for "fail then memory". */
static int g_memory_fails_next;

static unsigned long number(const char *text) {
    unsigned long value = 0;
    for (; text != NULL && *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + (unsigned long)(*text - '0');
    }
    return value;
}

/* getenv takes no memory, so this may run inside the first malloc. */
static void set_up(void) {
    const char *function = getenv("FAULT_FUNCTION");
    const char *kind = getenv("FAULT_KIND");
    int i;
    for (i = 0; function != NULL && i < kFunctionCount; ++i) {
        if (strcmp(function, kFunctions[i]) == 0) {
            g_target = i;
        }
    }
    g_target_call = number(getenv("FAULT_CALL"));
    g_every_call = getenv("FAULT_CALL") != NULL && strcmp(getenv("FAULT_CALL"), "every") == 0;
    if (kind != NULL && strcmp(kind, "fail then memory") == 0) {
        g_kind = kFailThenMemory;
    } else if (kind != NULL && strcmp(kind, "short") == 0) {
        g_kind = kShort;
    } else if (kind != NULL && strcmp(kind, "eintr") == 0) {
        g_kind = kEintr;
    }
    __atomic_store_n(&g_set_up, 1, __ATOMIC_RELEASE);
}

/* Counts a call; true when this is the one that goes wrong. */
static int goes_wrong(enum Function function) {
    const unsigned long call = __atomic_add_fetch(&g_counts[function], 1, __ATOMIC_RELAXED);
    if (!__atomic_load_n(&g_set_up, __ATOMIC_ACQUIRE)) {
        set_up();
    }
    if ((int)function != g_target || (call != g_target_call && !g_every_call)) {
        return 0;
    }
    if (g_kind == kFailThenMemory) {
        __atomic_store_n(&g_memory_fails_next, 1, __ATOMIC_RELEASE);
    }
    return 1;
}

/* Counts an allocation; true when it goes wrong. */
static int allocation_goes_wrong(enum Function function) {
    return goes_wrong(function) || __atomic_exchange_n(&g_memory_fails_next, 0, __ATOMIC_ACQ_REL) != 0;
}

/* The C library's own function of that name, as a function pointer of no
 * particular type (ISO C has no conversion from dlsym's object pointer). */
typedef void (*AnyFunction)(void);
static AnyFunction next(const char *name) {
    void *symbol = dlsym(RTLD_NEXT, name);
    AnyFunction function;
    memcpy(&function, &symbol, sizeof function);
    return function;
}

__attribute__((destructor)) static void write_counts(void) {
    static char text[1024];
    const char *path = getenv("FAULT_COUNTS");
    ssize_t (*real_write)(int, const void *, size_t) = (ssize_t(*)(int, const void *, size_t))next("write");
    int (*real_open)(const char *, int, ...) = (int (*)(const char *, int, ...))next("open");
    int (*real_close)(int) = (int (*)(int))next("close");
    size_t length = 0;
    int i;
    int fd;
    if (path == NULL) {
        return;
    }
    for (i = 0; i < kFunctionCount; ++i) {
        length += (size_t)snprintf(text + length, sizeof text - length, "%s %lu\n", kFunctions[i],
                                   __atomic_load_n(&g_counts[i], __ATOMIC_RELAXED));
    }
    fd = real_open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) {
        (void)real_write(fd, text, length);
        (void)real_close(fd);
    }
}

/* The system's failures, one for each function. */
#define FAIL(error, value) \
    do {                   \
        errno = (error);   \
        return (value);    \
    } while (0)

static size_t shortened(size_t count) { return count > 1 ? count / 2 : count; }

ssize_t read(int fd, void *buffer, size_t count) {
    static ssize_t (*real)(int, void *, size_t);
    if (real == NULL) {
        real = (ssize_t(*)(int, void *, size_t))next("read");
    }
    if (goes_wrong(kRead)) {
        if (g_kind == kEintr) {
            FAIL(EINTR, -1);
        }
        if (g_kind == kShort) {
            return real(fd, buffer, shortened(count));
        }
        FAIL(EIO, -1);
    }
    return real(fd, buffer, count);
}

ssize_t write(int fd, const void *buffer, size_t count) {
    static ssize_t (*real)(int, const void *, size_t);
    if (real == NULL) {
        real = (ssize_t(*)(int, const void *, size_t))next("write");
    }
    if (goes_wrong(kWrite)) {
        if (g_kind == kEintr) {
            FAIL(EINTR, -1);
        }
        if (g_kind == kShort) {
            return real(fd, buffer, shortened(count));
        }
        FAIL(ENOSPC, -1);
    }
    return real(fd, buffer, count);
}

int close(int fd) {
    static int (*real)(int);
    if (real == NULL) {
        real = (int (*)(int))next("close");
    }
    if (goes_wrong(kClose)) {
        /* As on Linux: the descriptor is gone all the same. */
        (void)real(fd);
        FAIL(EIO, -1);
    }
    return real(fd);
}

/* Puts a file holding FAULT_PLANT at path, once, as another run would. */
static void plant_before_creation(int directory, const char *path, int flags) {
    static int planted;
    const char *text = getenv("FAULT_PLANT");
    int (*real_openat)(int, const char *, int, ...) = (int (*)(int, const char *, int, ...))next("openat");
    ssize_t (*real_write)(int, const void *, size_t) = (ssize_t(*)(int, const void *, size_t))next("write");
    int (*real_close)(int) = (int (*)(int))next("close");
    int fd;
    if (text == NULL || (flags & O_CREAT) == 0 || __atomic_exchange_n(&planted, 1, __ATOMIC_ACQ_REL) != 0) {
        return;
    }
    fd = real_openat(directory == -1 ? AT_FDCWD : directory, path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                     0644);
    if (fd >= 0) {
        (void)real_write(fd, text, strlen(text));
        (void)real_close(fd);
    }
}

static int open_with(const char *name, int directory, const char *path, int flags, mode_t mode) {
    if (goes_wrong(kOpen)) {
        FAIL(EACCES, -1);
    }
    plant_before_creation(directory, path, flags);
    if (directory == -1) {
        int (*real)(const char *, int, ...) = (int (*)(const char *, int, ...))next(name);
        return real(path, flags, mode);
    }
    int (*real)(int, const char *, int, ...) = (int (*)(int, const char *, int, ...))next(name);
    return real(directory, path, flags, mode);
}

static mode_t mode_argument(int flags, va_list arguments) {
    return (flags & (O_CREAT | O_TMPFILE)) != 0 ? (mode_t)va_arg(arguments, int) : 0;
}

int open(const char *path, int flags, ...) {
    va_list arguments;
    mode_t mode;
    va_start(arguments, flags);
    mode = mode_argument(flags, arguments);
    va_end(arguments);
    return open_with("open", -1, path, flags, mode);
}

int open64(const char *path, int flags, ...) {
    va_list arguments;
    mode_t mode;
    va_start(arguments, flags);
    mode = mode_argument(flags, arguments);
    va_end(arguments);
    return open_with("open64", -1, path, flags, mode);
}

int openat(int directory, const char *path, int flags, ...) {
    va_list arguments;
    mode_t mode;
    va_start(arguments, flags);
    mode = mode_argument(flags, arguments);
    va_end(arguments);
    return open_with("openat", directory, path, flags, mode);
}

#define STAT_FUNCTION(name, family, first_type, info_type)        \
    int name(first_type first, info_type *info) {                 \
        static int (*real)(first_type, info_type *);              \
        if (real == NULL) {                                       \
            real = (int (*)(first_type, info_type *))next(#name); \
        }                                                         \
        if (goes_wrong(family)) {                                 \
            FAIL(EIO, -1);                                        \
        }                                                         \
        return real(first, info);                                 \
    }
STAT_FUNCTION(lstat, kLstat, const char *, struct stat)
STAT_FUNCTION(lstat64, kLstat, const char *, struct stat64)
STAT_FUNCTION(fstat, kFstat, int, struct stat)
STAT_FUNCTION(fstat64, kFstat, int, struct stat64)

static int fcntl_with(const char *name, int fd, int command, va_list arguments) {
    int (*real)(int, int, ...) = (int (*)(int, int, ...))next(name);
    /* Every command the programs give takes an int or nothing. */
    const int argument = va_arg(arguments, int);
    if (goes_wrong(kFcntl)) {
        FAIL(EINVAL, -1);
    }
    return real(fd, command, argument);
}

int fcntl(int fd, int command, ...) {
    va_list arguments;
    int result;
    va_start(arguments, command);
    result = fcntl_with("fcntl", fd, command, arguments);
    va_end(arguments);
    return result;
}

int fcntl64(int fd, int command, ...) {
    va_list arguments;
    int result;
    va_start(arguments, command);
    result = fcntl_with("fcntl64", fd, command, arguments);
    va_end(arguments);
    return result;
}

int madvise(void *address, size_t length, int advice) {
    static int (*real)(void *, size_t, int);
    if (real == NULL) {
        real = (int (*)(void *, size_t, int))next("madvise");
    }
    if (goes_wrong(kMadvise)) {
        FAIL(EINVAL, -1);
    }
    return real(address, length, advice);
}

int unlink(const char *path) {
    static int (*real)(const char *);
    if (real == NULL) {
        real = (int (*)(const char *))next("unlink");
    }
    if (goes_wrong(kUnlink)) {
        FAIL(EIO, -1);
    }
    return real(path);
}

#define FTRUNCATE_FUNCTION(name, offset_type)              \
    int name(int fd, offset_type length) {                 \
        static int (*real)(int, offset_type);              \
        if (real == NULL) {                                \
            real = (int (*)(int, offset_type))next(#name); \
        }                                                  \
        if (goes_wrong(kFtruncate)) {                      \
            FAIL(EIO, -1);                                 \
        }                                                  \
        return real(fd, length);                           \
    }
FTRUNCATE_FUNCTION(ftruncate, off_t)
FTRUNCATE_FUNCTION(ftruncate64, off64_t)

int pthread_create(pthread_t *thread, const pthread_attr_t *attributes, void *(*start)(void *),
                   void *argument) {
    static int (*real)(pthread_t *, const pthread_attr_t *, void *(*)(void *), void *);
    if (real == NULL) {
        real =
            (int (*)(pthread_t *, const pthread_attr_t *, void *(*)(void *), void *))next("pthread_create");
    }
    if (goes_wrong(kPthreadCreate)) {
        return EAGAIN;
    }
    return real(thread, attributes, start, argument);
}

void *malloc(size_t size) {
    if (allocation_goes_wrong(kMalloc)) {
        FAIL(ENOMEM, NULL);
    }
    return __libc_malloc(size);
}

void *calloc(size_t count, size_t size) {
    if (allocation_goes_wrong(kCalloc)) {
        FAIL(ENOMEM, NULL);
    }
    return __libc_calloc(count, size);
}

void *realloc(void *memory, size_t size) {
    if (allocation_goes_wrong(kRealloc)) {
        FAIL(ENOMEM, NULL);
    }
    return __libc_realloc(memory, size);
}

void *aligned_alloc(size_t alignment, size_t size) {
    if (allocation_goes_wrong(kAlignedAlloc)) {
        FAIL(ENOMEM, NULL);
    }
    return __libc_memalign(alignment, size);
}

int posix_memalign(void **memory, size_t alignment, size_t size) {
    void *got;
    if (allocation_goes_wrong(kAlignedAlloc)) {
        return ENOMEM;
    }
    got = __libc_memalign(alignment, size);
    if (got == NULL) {
        return ENOMEM;
    }
    *memory = got;
    return 0;
}
