/*
 * Puts the program's messages on standard error and ends the program. The exits build on each
 * other: exitTelling makes a message line of its text, exitWriting suspends the screen and writes,
 * and exitProgram stops the cards. tellUser only writes and returns, leaving the screen as it is.
 */
#include <app/exitstatus.h>

#include <base/ctext.h>
#include <radio/radiocard.h>

#include <base/codepage.h>
#include <tvision/tscreen.h>

#include <cstdio>
#include <cstdlib>

namespace
{

constexpr std::size_t maxQuoted = 60;

void writeOut(std::string_view text)
{
    const std::string shown = cp866::toTerminal(text);
    std::fwrite(shown.data(), 1, shown.size(), stderr);
    std::fflush(stderr);
}

} // namespace

std::string messageLine(std::string_view line)
{
    std::string text(programName);
    text += ": ";
    text += line;
    text += '\n';
    return text;
}

void tellUser(std::string_view line)
{
    writeOut(messageLine(line));
}

void exitWriting(int status, std::string_view text)
{
    TScreen::suspend();
    writeOut(text);
    exitProgram(status);
}

void exitProgram(int status)
{
    // Reception runs on threads of the cards' own; they end before the program does.
    radio.stop();
    // std::exit destroys static objects but does not unwind the stack, so locals of the callers
    // are never destroyed.
    std::exit(status);
}

void exitTelling(int status, std::string_view line)
{
    exitWriting(status, messageLine(line));
}

std::string quotable(std::string_view text)
{
    return ctext::quotable(text, maxQuoted);
}
