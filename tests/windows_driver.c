/* The Windows side of the end-to-end tests: what only another Windows
 * process can do to the programs. Run under wine by windows_test.cc.
 *
 *   windows_driver run PROGRAM ARG...
 *       Starts the program with CreateProcessW; \uXXXX in an argument is
 *       that UTF-16 unit, so that a name with an unpaired surrogate can be
 *       passed, which no shell can. Exits with the program's status.
 *   windows_driver hold PIPE OUTPUT PROGRAM ARG...
 *       Serves the named pipe PIPE (which the program reads as its input),
 *       starts the program, opens OUTPUT once it exists and holds it open
 *       while the run fails: the input is bytes that do not pack. Then says
 *       whether the name was gone while still held and can be created again
 *       at once. Exits with the program's status.
 *   windows_driver hold-for PIPE OUTPUT FOLDER
 *       The same for a program that another process starts and interrupts,
 *       with marker files in FOLDER to agree on the moments.
 *   windows_driver lock PATH FOLDER
 *       Holds PATH open as an editor might, letting others read and write
 *       but not delete it, from "held" in FOLDER until "ended" appears.
 *   windows_driver hide PATH
 *       Makes PATH a hidden system file.
 *   windows_driver attributes PATH
 *       Prints which of hidden, system and read-only PATH has.
 */
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#define LINE_ROOM 32768

static void fail(const char *what) {
    printf("driver: %s failed: error %lu\n", what, (unsigned long)GetLastError());
    (void)fflush(stdout);
    exit(2);
}

/* The argument with each \uXXXX turned into that unit. */
static wchar_t *unescape(const wchar_t *arg) {
    wchar_t *out = malloc((wcslen(arg) + 1) * sizeof *out);
    size_t n = 0;
    if (out == NULL) {
        fail("malloc");
    }
    while (*arg != L'\0') {
        if (arg[0] == L'\\' && arg[1] == L'u' && wcslen(arg) >= 6) {
            wchar_t digits[5];
            wcsncpy(digits, arg + 2, 4);
            digits[4] = L'\0';
            out[n++] = (wchar_t)wcstoul(digits, NULL, 16);
            arg += 6;
        } else {
            out[n++] = *arg++;
        }
    }
    out[n] = L'\0';
    return out;
}

/* Appends one argument, quoted so that CommandLineToArgvW gives it back. */
static void append_argument(wchar_t *line, size_t *length, const wchar_t *arg) {
    size_t backslashes = 0;
    if (*length + 2 * wcslen(arg) + 4 >= LINE_ROOM) {
        SetLastError(ERROR_BUFFER_OVERFLOW);
        fail("building the command line");
    }
    if (*length > 0) {
        line[(*length)++] = L' ';
    }
    line[(*length)++] = L'"';
    for (; *arg != L'\0'; ++arg) {
        if (*arg == L'\\') {
            ++backslashes;
        } else {
            /* Backslashes before a quote are doubled, and the quote escaped. */
            if (*arg == L'"') {
                for (; backslashes > 0; --backslashes) {
                    line[(*length)++] = L'\\';
                }
                line[(*length)++] = L'\\';
            }
            backslashes = 0;
        }
        line[(*length)++] = *arg;
    }
    for (; backslashes > 0; --backslashes) {
        line[(*length)++] = L'\\';
    }
    line[(*length)++] = L'"';
    line[*length] = L'\0';
}

static PROCESS_INFORMATION start(wchar_t **args, int count, DWORD flags) {
    static wchar_t line[LINE_ROOM];
    size_t length = 0;
    int i;
    STARTUPINFOW startup;
    PROCESS_INFORMATION process;
    for (i = 0; i < count; ++i) {
        append_argument(line, &length, unescape(args[i]));
    }
    memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    (void)fflush(stdout);
    if (!CreateProcessW(NULL, line, NULL, NULL, TRUE, flags, NULL, NULL, &startup, &process)) {
        fail("CreateProcessW");
    }
    CloseHandle(process.hThread);
    return process;
}

static DWORD wait_for(PROCESS_INFORMATION process) {
    DWORD status = 1;
    WaitForSingleObject(process.hProcess, INFINITE);
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hProcess);
    return status;
}

static HANDLE serve_pipe(const wchar_t *name) {
    const HANDLE pipe =
        CreateNamedPipeW(name, PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, NULL);
    if (pipe == INVALID_HANDLE_VALUE) {
        fail("CreateNamedPipeW");
    }
    return pipe;
}

static void touch(const wchar_t *folder, const wchar_t *name) {
    wchar_t path[MAX_PATH];
    HANDLE file;
    (void)swprintf(path, MAX_PATH, L"%ls\\%ls", folder, name);
    file = CreateFileW(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) {
        fail("creating a marker");
    }
    CloseHandle(file);
}

static int exists(const wchar_t *folder, const wchar_t *name) {
    wchar_t path[MAX_PATH];
    (void)swprintf(path, MAX_PATH, L"%ls\\%ls", folder, name);
    return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
}

/* Opens the output once the program has created it (after opening its
 * input), sharing everything, as any other process now has to, and says
 * whether an open that does not share delete is refused. */
static HANDLE hold_output(HANDLE pipe, const wchar_t *output, HANDLE program) {
    const DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    HANDLE held;
    HANDLE unshared;
    if (!ConnectNamedPipe(pipe, NULL) && GetLastError() != ERROR_PIPE_CONNECTED) {
        fail("ConnectNamedPipe");
    }
    for (;;) {
        held = CreateFileW(output, GENERIC_READ, share_all, NULL, OPEN_EXISTING, 0, NULL);
        if (held != INVALID_HANDLE_VALUE) {
            break;
        }
        if (program != NULL && WaitForSingleObject(program, 0) == WAIT_OBJECT_0) {
            fail("waiting for the output");
        }
        Sleep(10);
    }
    unshared =
        CreateFileW(output, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING, 0, NULL);
    printf("driver: open without sharing delete: %s\n",
           unshared == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION ? "refused"
                                                                                         : "allowed");
    (void)fflush(stdout);
    if (unshared != INVALID_HANDLE_VALUE) {
        CloseHandle(unshared);
    }
    return held;
}

/* Says what became of the output's name while it is still held, then lets go. */
static void report_and_release(HANDLE held, const wchar_t *output) {
    HANDLE again;
    printf("driver: name gone while held: %s\n",
           GetFileAttributesW(output) == INVALID_FILE_ATTRIBUTES ? "yes" : "no");
    again = CreateFileW(output, GENERIC_WRITE, 0, NULL, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, NULL);
    printf("driver: created again at once: %s\n", again != INVALID_HANDLE_VALUE ? "yes" : "no");
    if (again != INVALID_HANDLE_VALUE) {
        CloseHandle(again);
        DeleteFileW(output);
    }
    CloseHandle(held);
    (void)fflush(stdout);
}

/* hold PIPE OUTPUT PROGRAM ARG...: the run fails on input that does not pack. */
static int hold_while_failing(wchar_t **args, int count) {
    const HANDLE pipe = serve_pipe(args[0]);
    const wchar_t *output = unescape(args[1]);
    DWORD put = 0;
    HANDLE held;
    DWORD status;
    PROCESS_INFORMATION program = start(args + 2, count - 2, 0);
    held = hold_output(pipe, output, program.hProcess);
    if (!WriteFile(pipe, "abcdefgh", 8, &put, NULL)) {
        fail("WriteFile");
    }
    CloseHandle(pipe);
    status = wait_for(program);
    report_and_release(held, output);
    return (int)status;
}

/* hold-for PIPE OUTPUT FOLDER: as hold, for a program that another starts
 * and interrupts; the markers in FOLDER say when ("listening" once the pipe
 * is served, "held" once the output is held) and when it is over ("ended"). */
static int hold_for_interrupt(wchar_t **args) {
    const HANDLE pipe = serve_pipe(args[0]);
    const wchar_t *output = unescape(args[1]);
    const wchar_t *folder = args[2];
    HANDLE held;
    touch(folder, L"listening");
    held = hold_output(pipe, output, NULL);
    touch(folder, L"held");
    while (!exists(folder, L"ended")) {
        Sleep(10);
    }
    report_and_release(held, output);
    CloseHandle(pipe);
    return 0;
}

/* lock PATH FOLDER */
static int lock(wchar_t **args) {
    const wchar_t *folder = args[1];
    const HANDLE held =
        CreateFileW(args[0], GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING, 0, NULL);
    if (held == INVALID_HANDLE_VALUE) {
        fail("CreateFileW");
    }
    touch(folder, L"held");
    while (!exists(folder, L"ended")) {
        Sleep(10);
    }
    CloseHandle(held);
    return 0;
}

int main(void) {
    int count = 0;
    wchar_t **args = CommandLineToArgvW(GetCommandLineW(), &count);
    /* Lines end in bare LF, as the programs' do. */
    _setmode(_fileno(stdout), _O_BINARY);
    if (args == NULL || count < 3) {
        printf("driver: usage: run|hold|hide|attributes ...\n");
        return 2;
    }
    if (wcscmp(args[1], L"run") == 0) {
        return (int)wait_for(start(args + 2, count - 2, 0));
    }
    if (wcscmp(args[1], L"hold") == 0 && count >= 5) {
        return hold_while_failing(args + 2, count - 2);
    }
    if (wcscmp(args[1], L"hold-for") == 0 && count == 5) {
        return hold_for_interrupt(args + 2);
    }
    if (wcscmp(args[1], L"lock") == 0 && count == 4) {
        return lock(args + 2);
    }
    if (wcscmp(args[1], L"hide") == 0) {
        if (!SetFileAttributesW(args[2], FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) {
            fail("SetFileAttributesW");
        }
        return 0;
    }
    if (wcscmp(args[1], L"attributes") == 0) {
        const DWORD attributes = GetFileAttributesW(args[2]);
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            fail("GetFileAttributesW");
        }
        printf("%s%s%s\n", attributes & FILE_ATTRIBUTE_HIDDEN ? "hidden " : "",
               attributes & FILE_ATTRIBUTE_SYSTEM ? "system " : "",
               attributes & FILE_ATTRIBUTE_READONLY ? "read-only " : "");
        return 0;
    }
    printf("driver: unknown command\n");
    return 2;
}
