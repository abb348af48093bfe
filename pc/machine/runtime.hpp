// The run-time environment a DOS program expects: the exit-procedure chain,
// Halt and RunError with the error address, and the I/O result of the last
// file or console operation.
#pragma once

#include <cstdint>
#include <string_view>

namespace pc {

// The exit chain works as on DOS: one current exit procedure; at program end
// the run time takes it, clears the slot and calls it, again and again until
// the slot stays empty. A procedure that wants the chain to go on puts the
// procedure it displaced back into the slot.
using ExitProc = void (*)();
ExitProc ExitProcedure();
void SetExitProcedure(ExitProc proc);

// Ends the program: runs the exit chain, restores the host terminal and
// leaves the process with ExitCode().
[[noreturn]] void Halt(int code = 0);

// A run-time error: records the address of the code that raised it and ends
// the program as Halt(code) does. The exit procedures see the address.
[[noreturn]] void RunError(int code);
// The same with an address the caller supplies (used by the signal handlers).
[[noreturn]] void RunErrorAt(int code, std::uint16_t segment, std::uint16_t offset);

int ExitCode();
bool ErrorAddressSet();
std::uint16_t ErrorSegment();
std::uint16_t ErrorOffset();
void ClearErrorAddress();

// I/O results: PC operations that can fail store a DOS error code here.
// IoResult() returns it and clears it; IoCheck() ends the program with a
// run-time error when it is set, as a compiled {$I+} check would.
int IoResult();
void SetIoResult(int code);
void IoCheck();

// Thrown by the test machine's host as a run ends (HostRunEnded), instead
// of the process ending, after the exit chain has run.
struct ProgramEnded {
    int exitCode;
};

// Host wiring of the run time (signals, allocation failure); called once by
// the machine start-up.
void InstallRuntimeHandlers();
// A new run of the program: the exit chain, the codes, the I/O result and
// the signals noted start again; the machine's shutdown hooks stay.
void ResetRuntime();

// SIGHUP drops carrier and SIGTERM asks the program to end. The signal
// handlers only note the signal and wake the host wait through a pipe (and
// cut short a host call that waits); the host wait, and every step of a
// file read or write, then acts from the main line: a hang-up sets HangupReceived()
// and calls the hang-up handler, a termination request halts with code 0
// through the exit chain, SIGINT (Ctrl-Break) halts with 255. While the
// exit chain runs, they start no second ending (a hang-up is only noted).
// SIGPIPE is ignored (a closed socket is carrier loss, seen by the line
// that wrote to it).
//
// When the process ends with an error address still set, the run time
// prints "Runtime error N at SSSS:OOOO." on stderr after the shutdown hooks.
// (Inline: the serial devices ask on every character.)
namespace runtime_detail {
inline bool hangup = false;
}
inline bool HangupReceived() { return runtime_detail::hangup; }
using HangupHandler = void (*)();
void SetHangupHandler(HangupHandler handler);
// A change of the host terminal's size (SIGWINCH) wakes the host wait like
// the signals above, and the wait calls the handler; nullptr gives the
// signal its default action back.
using WindowChangeHandler = void (*)();
void SetWindowChangeHandler(WindowChangeHandler handler);
// Installs the SIGHUP, SIGTERM and SIGPIPE handling alone (the test machine
// uses it; InstallRuntimeHandlers includes it). Safe to call again.
void InstallSignalWake();
// The read end of the signal pipe, or -1 before InstallSignalWake.
int SignalWakeFd();
// Empties the signal pipe (when a signal wrote to it) and acts on the
// signals noted since the last call.
void HandlePendingSignals();
// The same, cheaply, when a signal is pending: work that goes on for long
// without a host wait (reading a large file) calls it at every step.
void ActOnPendingSignals();

// A line for whoever started the program (a BBS keeps the door's standard
// error in its log): the lines are printed on stderr in order when the
// process ends, after the terminal has been restored and before a run-time
// error's line.
void AddExitMessage(std::string_view text);

// Called by Halt after the chain, before the process ends (the console
// restores the terminal through it). At most a few hooks.
using ShutdownHook = void (*)();
void AddShutdownHook(ShutdownHook hook);

}  // namespace pc
