// The run time: exit chain, Halt, RunError and the I/O result.
#include "pc/machine/runtime.hpp"

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <execinfo.h>
#include <fcntl.h>
#include <ucontext.h>
#include <new>
#include <unistd.h>

#include "pc/machine/machine.hpp"
#include "pc/machine/state_reset.hpp"

extern "C" char __executable_start;  // the program's load address (GNU ld)
extern "C" char etext;               // the end of the program's code

namespace pc {
namespace {

// The program's run: its exit chain, codes and I/O result, and its ending.
struct RuntimeState {
    ExitProc exitProc;
    int exitCode;
    bool errorSet;
    std::uint16_t errorSegment;
    std::uint16_t errorOffset;
    int ioResult;
    bool halting;
    bool faulting;      // a fault or heap error is being handled
    HangupHandler hangupHandler;
    std::array<char, 2048> exitMessage;
    std::size_t exitMessageLength;
};
RuntimeState state{};

// How the machine ends a run: the hooks its devices added.
struct Ending {
    std::array<ShutdownHook, 8> hooks;
    int hookCount;
};
Ending ending{};

// Signal state shared with the handlers: only flags and the pipe (the
// process's own, made once).
volatile sig_atomic_t pendingHangup = 0;
volatile sig_atomic_t pendingTerminate = 0;
volatile sig_atomic_t pendingBreak = 0;
volatile sig_atomic_t pendingWindowChange = 0;
volatile sig_atomic_t wakeWritten = 0;  // a signal wrote to the pipe: only then is it read
int wakePipe[2] = {-1, -1};
// The terminal's, kept over program runs as the terminal is.
WindowChangeHandler windowChangeHandler = nullptr;

const StateReset resetEnding{StateOwner::Machine, [] { ending = Ending{}; }};
const StateReset resetRun{StateOwner::Program, ResetRuntime};

// The alternate stack lets a stack overflow still reach the fault handler.
alignas(16) std::array<char, 64 * 1024> faultStack;

void RunShutdownHooks() {
    for (int i = ending.hookCount - 1; i >= 0; --i) ending.hooks[i]();
}

[[noreturn]] void FinishHalt() {
    while (ExitProc proc = state.exitProc) {
        state.exitProc = nullptr;
        proc();
    }
    RunShutdownHooks();
    state.halting = false;
    HostRunEnded(state.exitCode);
    // An error address no exit procedure cleared is reported by the run
    // time itself, after the terminal has been restored.
    if (state.exitMessageLength > 0)
        std::fwrite(state.exitMessage.data(), 1, state.exitMessageLength, stderr);
    if (state.errorSet)
        std::fprintf(stderr, "Runtime error %d at %04X:%04X.\n", state.exitCode, state.errorSegment,
                     state.errorOffset);
    std::fflush(nullptr);
    std::_Exit(state.exitCode & 0xFF);
}

void RecordAddress(const void* address) {
    auto relative = static_cast<std::uintptr_t>(reinterpret_cast<const char*>(address) -
                                                &__executable_start);
    state.errorSegment = static_cast<std::uint16_t>(relative >> 16);
    state.errorOffset = static_cast<std::uint16_t>(relative & 0xFFFF);
    state.errorSet = true;
}

bool InProgramCode(const void* address) {
    auto* p = static_cast<const char*>(address);
    return p >= &__executable_start && p < &etext;
}

// The faulting instruction, from the context the kernel saved.
const void* FaultingInstruction(void* context) {
    auto* uc = static_cast<ucontext_t*>(context);
    if (uc == nullptr) return nullptr;
#if defined(__x86_64__)
    return reinterpret_cast<const void*>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__i386__)
    return reinterpret_cast<const void*>(uc->uc_mcontext.gregs[REG_EIP]);
#elif defined(__aarch64__)
    return reinterpret_cast<const void*>(uc->uc_mcontext.pc);
#else
    return nullptr;
#endif
}

// The innermost return address inside the program's own code (a failing
// allocation is noticed deep in the library, the error is where the
// program asked for the memory).
const void* CallerInProgram() {
    std::array<void*, 32> frames;
    int n = backtrace(frames.data(), static_cast<int>(frames.size()));
    int i = 0;
    while (i < n && InProgramCode(frames[i])) ++i;   // the run time's own handler
    while (i < n && !InProgramCode(frames[i])) ++i;  // the library's allocation
    return i < n ? frames[i] : &__executable_start;
}

void FatalSignal(int signo, siginfo_t* info, void* context) {
    int code = signo == SIGFPE ? 200 : 204;  // division by zero; bad pointer
    // The error address is the code that faulted, not the data it touched.
    const void* where = FaultingInstruction(context);
    if (where == nullptr && info != nullptr && signo == SIGFPE) where = info->si_addr;
    if (where == nullptr) where = &__executable_start;
    // A second fault while the chain of the first one runs cannot be handled
    // any more: leave at once rather than fault again and again. A fault in
    // an exit procedure of an ordinary Halt is a run-time error of its own
    // and the rest of the chain runs, as on DOS.
    if (state.faulting) std::_Exit(code);
    state.faulting = true;
    RecordAddress(where);
    state.exitCode = code;
    state.halting = true;
    FinishHalt();
}

void NewHandlerHeapError() {
    // The exit chain may need memory itself; failing again there ends the
    // process instead of recursing.
    if (state.faulting) std::_Exit(203);
    state.faulting = true;
    state.exitCode = 203;
    RecordAddress(CallerInProgram());
    state.halting = true;
    FinishHalt();
}

void NoteSignal(int signo) {
    int saved = errno;
    if (signo == SIGHUP) pendingHangup = 1;
    if (signo == SIGTERM) pendingTerminate = 1;
    if (signo == SIGINT) pendingBreak = 1;
    if (signo == SIGWINCH) pendingWindowChange = 1;
    if (wakePipe[1] >= 0) {
        wakeWritten = 1;
        char byte = static_cast<char>(signo);
        ssize_t ignored = write(wakePipe[1], &byte, 1);
        (void)ignored;
    }
    errno = saved;
}

}  // namespace

ExitProc ExitProcedure() { return state.exitProc; }
void SetExitProcedure(ExitProc proc) { state.exitProc = proc; }

void Halt(int code) {
    state.exitCode = code;
    state.halting = true;
    FinishHalt();
}

void RunError(int code) {
    RecordAddress(__builtin_return_address(0));
    state.exitCode = code;
    state.halting = true;
    FinishHalt();
}

void RunErrorAt(int code, std::uint16_t segment, std::uint16_t offset) {
    state.errorSegment = segment;
    state.errorOffset = offset;
    state.errorSet = true;
    state.exitCode = code;
    state.halting = true;
    FinishHalt();
}

int ExitCode() { return state.exitCode; }
bool ErrorAddressSet() { return state.errorSet; }
std::uint16_t ErrorSegment() { return state.errorSegment; }
std::uint16_t ErrorOffset() { return state.errorOffset; }
void ClearErrorAddress() { state.errorSet = false; }

int IoResult() {
    int result = state.ioResult;
    state.ioResult = 0;
    return result;
}
void SetIoResult(int code) { state.ioResult = code; }

void IoCheck() {
    if (state.ioResult == 0) return;
    int code = state.ioResult;
    state.ioResult = 0;
    RecordAddress(__builtin_return_address(0));
    state.exitCode = code;
    state.halting = true;
    FinishHalt();
}

void InstallSignalWake() {
    if (wakePipe[0] < 0) {
        if (pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) wakePipe[0] = wakePipe[1] = -1;
    }
    struct sigaction action {};
    action.sa_handler = NoteSignal;
    // No SA_RESTART: a host call that waits is cut short by the signal, so
    // that nothing keeps the program from acting on it.
    action.sa_flags = 0;
    sigemptyset(&action.sa_mask);
    sigaction(SIGHUP, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
}

void InstallRuntimeHandlers() {
    stack_t altStack{};
    altStack.ss_sp = faultStack.data();
    altStack.ss_size = faultStack.size();
    sigaltstack(&altStack, nullptr);
    struct sigaction action {};
    action.sa_sigaction = FatalSignal;
    action.sa_flags = SA_SIGINFO | SA_NODEFER | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int signo : {SIGSEGV, SIGBUS, SIGFPE}) sigaction(signo, &action, nullptr);
    std::set_new_handler(NewHandlerHeapError);
    // The first backtrace loads the unwinder; do it now, while memory is
    // there, so that the heap error can find its caller.
    std::array<void*, 2> warm;
    backtrace(warm.data(), static_cast<int>(warm.size()));
    InstallSignalWake();
}

void SetHangupHandler(HangupHandler handler) { state.hangupHandler = handler; }

void SetWindowChangeHandler(WindowChangeHandler handler) {
    windowChangeHandler = handler;
    struct sigaction action {};
    action.sa_handler = handler != nullptr ? NoteSignal : SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(SIGWINCH, &action, nullptr);
}
int SignalWakeFd() { return wakePipe[0]; }

void HandlePendingSignals() {
    if (wakePipe[0] >= 0 && wakeWritten) {
        wakeWritten = 0;
        std::array<char, 64> drain;
        while (read(wakePipe[0], drain.data(), drain.size()) > 0) {
        }
    }
    // While the exit chain runs (its procedures may wait), the program is
    // ending already: a signal must not start a second ending over it or
    // change its exit code. A hang-up is still noted for the lines.
    if (pendingHangup) {
        pendingHangup = 0;
        runtime_detail::hangup = true;
        if (state.hangupHandler != nullptr && !state.halting) state.hangupHandler();
    }
    if (pendingWindowChange) {
        pendingWindowChange = 0;
        if (windowChangeHandler != nullptr) windowChangeHandler();
    }
    if (pendingTerminate) {
        pendingTerminate = 0;
        if (!state.halting) Halt(0);
    }
    if (pendingBreak) {
        // Ctrl-Break ends a DOS program through its exit procedures with 255.
        pendingBreak = 0;
        if (!state.halting) Halt(255);
    }
}

void ActOnPendingSignals() {
    if (pendingHangup || pendingTerminate || pendingBreak) HandlePendingSignals();
}

void ResetRuntime() {
    state = RuntimeState{};
    runtime_detail::hangup = false;
    pendingHangup = 0;
    pendingTerminate = 0;
    pendingBreak = 0;
}

void AddShutdownHook(ShutdownHook hook) {
    for (int i = 0; i < ending.hookCount; ++i)
        if (ending.hooks[i] == hook) return;
    if (ending.hookCount < static_cast<int>(ending.hooks.size())) ending.hooks[ending.hookCount++] = hook;
}

void AddExitMessage(std::string_view text) {
    std::size_t room = state.exitMessage.size() - state.exitMessageLength;
    if (room < 2) return;
    std::size_t take = std::min(text.size(), room - 1);
    text.substr(0, take).copy(state.exitMessage.data() + state.exitMessageLength, take);
    state.exitMessageLength += take;
    state.exitMessage[state.exitMessageLength++] = '\n';
}

}  // namespace pc
