#pragma once
// The terminal driver's signal handling. Signal handlers are process-wide, so this is one set
// of functions over one state: the requests the handlers leave for the event loop, a pipe that
// wakes the loop's wait, and the sequences that give the terminal back, prepared in advance
// because a handler may not allocate or call curses.
//
// Three kinds of signal:
// - job control and size (SIGWINCH, SIGCONT, SIGTSTP), caught while the terminal is taken;
// - requests to end (SIGTERM, SIGHUP, SIGINT and SIGQUIT as signals, SIGUSR1, SIGUSR2,
//   SIGALRM, SIGPIPE), caught from the first start until the process exits, so that a second
//   hang-up cannot kill the program while it saves what the first one ended;
// - every other signal whose default action ends the process: the handler gives the terminal
//   back, then the signal takes its course.

#include <cstddef>
#include <string>

#include <termios.h>

namespace tv::platform
{

namespace terminalSignals
{

enum Request {
    resizeRequest,    ///< the terminal has a new size
    terminateRequest, ///< the program is asked to end
    continueRequest,  ///< the program was stopped and continued: take the terminal again
};

/// Installs the handlers for a start of the terminal (the end requests only the first time).
void install();
/// Puts the job-control and size signals back as they were before install(); the end
/// requests and the fatal signals stay caught.
void removeJobControl();

/// The sequences that give the terminal back and take it again, and the terminal modes of
/// the shell and of the program.
void prepare(const std::string &restore, const std::string &take, const termios &shell,
             const termios &program);
/// Whether the terminal is the program's now (a handler gives it back only then).
void setTaken(bool taken);
bool taken();
/// Gives the terminal back (restore sequence, shell modes) from any context, a handler
/// included; nothing when it is not taken.
void giveBack();
/// Takes the terminal again after a stop (program modes, take sequence).
void takeAgain();

/// Whether the request is waiting; take() also clears it.
bool pending(Request request);
bool take(Request request);
/// Leaves a request as a handler does (end of input asks the program to end, too).
void post(Request request);
/// Forgets every waiting request (a new start of the terminal).
void clear();

/// The end of the pipe that becomes readable when a handler ran; -1 when there is none.
int wakeFd();
/// Empties the pipe after a wake-up, so the next wait wakes only for the next signal.
void drain();

/// Writes all of text to standard output, again after an interruption; gives up on an error.
/// Safe in a signal handler.
void writeAll(const char *text, std::size_t length);

} // namespace terminalSignals

} // namespace tv::platform
