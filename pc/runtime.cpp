// The run time: exit chain, Halt, RunError and the I/O result.
#include "pc/runtime.hpp"

#include <array>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <unistd.h>

// Ends the program along one path: Halt, the run-time errors, a failed IoCheck, a fatal signal and
// a failed allocation store an exit code, mark the run as halting and enter FinishHalt. That runs
// the exit procedures, then the shutdown hooks, and finally throws ProgramEnded or leaves the
// process. The errors also record an address beforehand, while a plain Halt leaves the recorded
// one as it is. The state is one record, which ResetRuntime clears except for the hooks and the
// choice to throw.
extern "C" char __executable_start;  // the program's load address (GNU ld)

namespace pc {
namespace {

struct RuntimeState {
    ExitProc exitProc;
    int exitCode;
    bool errorSet;
    std::uint16_t errorSegment;
    std::uint16_t errorOffset;
    int ioResult;
    bool halting;
    bool haltThrows;
    std::array<ShutdownHook, 8> hooks;
    int hookCount;
};
RuntimeState state{};

void RunShutdownHooks() {
    for (int i = state.hookCount - 1; i >= 0; --i) state.hooks[i]();
}

[[noreturn]] void FinishHalt() {
    // Each procedure is unhooked before it is called, so one that halts again enters a nested
    // FinishHalt that goes on with the rest of the chain instead of repeating it. A procedure
    // keeps the chain going by installing its predecessor.
    while (ExitProc proc = state.exitProc) {
        state.exitProc = nullptr;
        proc();
    }
    RunShutdownHooks();
    state.halting = false;
    if (state.haltThrows) throw ProgramEnded{state.exitCode};
    // _Exit runs no static destructors or atexit handlers, so clean-up belongs in the exit
    // procedures and hooks above.
    std::_Exit(state.exitCode & 0xFF);
}

void RecordAddress(const void* address) {
    // The distance from the load address is split in halves: 0x123456 gives segment 0x12 and
    // offset 0x3456.
    auto relative = static_cast<std::uintptr_t>(reinterpret_cast<const char*>(address) -
                                                &__executable_start);
    state.errorSegment = static_cast<std::uint16_t>(relative >> 16);
    state.errorOffset = static_cast<std::uint16_t>(relative & 0xFFFF);
    state.errorSet = true;
}

void FatalSignal(int signo, siginfo_t* info, void*) {
    int code = signo == SIGFPE ? 200 : 204;  // division by zero; bad pointer
    const void* where = info != nullptr ? info->si_addr : nullptr;
    if (where == nullptr) where = &__executable_start;
    // A second fault while the chain runs cannot be handled any more.
    if (state.halting && !state.haltThrows) std::_Exit(code);
    RecordAddress(where);
    state.exitCode = code;
    state.halting = true;
    FinishHalt();
}

volatile sig_atomic_t pendingSignal = 0;

void NewHandlerHeapError() {
    state.exitCode = 203;
    RecordAddress(__builtin_return_address(0));
    state.halting = true;
    FinishHalt();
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
    // Taken here and not in a shared helper, so that it is the address of RunError's caller.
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
void SetExitCode(int code) { state.exitCode = code; }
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
int PeekIoResult() { return state.ioResult; }

void IoCheck() {
    if (state.ioResult == 0) return;
    int code = state.ioResult;
    // Cleared before the chain runs, so exit procedures that do I/O start from 0.
    state.ioResult = 0;
    RecordAddress(__builtin_return_address(0));
    state.exitCode = code;
    state.halting = true;
    FinishHalt();
}

void InstallRuntimeHandlers() {
    struct sigaction action {};
    action.sa_sigaction = FatalSignal;
    // SA_NODEFER keeps the signal unblocked inside the handler, so a second fault in the exit
    // chain reaches FatalSignal again.
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (int signo : {SIGSEGV, SIGBUS, SIGFPE}) sigaction(signo, &action, nullptr);
    std::set_new_handler(NewHandlerHeapError);
    (void)pendingSignal;
}

void ResetRuntime() {
    bool throws = state.haltThrows;
    auto hooks = state.hooks;
    int hookCount = state.hookCount;
    state = RuntimeState{};
    state.haltThrows = throws;
    state.hooks = hooks;
    state.hookCount = hookCount;
}

void AddShutdownHook(ShutdownHook hook) {
    for (int i = 0; i < state.hookCount; ++i)
        if (state.hooks[i] == hook) return;
    if (state.hookCount < static_cast<int>(state.hooks.size())) state.hooks[state.hookCount++] = hook;
}

void SetHaltThrows(bool throws) { state.haltThrows = throws; }

}  // namespace pc
