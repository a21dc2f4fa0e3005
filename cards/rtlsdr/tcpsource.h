#pragma once
// A stick on another machine, through an rtl_tcp server: a 12-byte greeting ("RTL0", tuner
// type, gain count), then unsigned 8-bit IQ without end; commands of five bytes (a code, then
// a big-endian 32-bit value).

#include <cards/rtlsdr/iqsource.h>

#include <cstdint>
#include <memory>
#include <string>

/// RADIO's argument after "rtltcp": empty (127.0.0.1:1234) or HOST:PORT, the host an IPv4
/// address, a name, or an IPv6 address in brackets.
bool isServerArgument(const std::string &argument);
/// The server's address an argument stands for, as a message shows it: HOST:PORT.
std::string serverAddress(const std::string &argument);
/// Connects, reads the greeting and sets the tuner's own gain control; null with problem set
/// when no server answers or what answers is none.
std::unique_ptr<TIqSource> openRtlTcp(const std::string &argument, TSourceReport &problem);
/// The same on a socket already connected to a server, which the source then owns (closed
/// when null is returned).
std::unique_ptr<TIqSource> rtlTcpOnSocket(int socket, TSourceReport &problem);

/// The codes of the commands a client sends.
enum TRtlTcpCommand : std::uint8_t {
    rtlTcpFrequency = 0x01,
    rtlTcpSampleRate = 0x02,
    rtlTcpGainMode = 0x03,   ///< 0: the tuner's own gain control, 1: manual
    rtlTcpGain = 0x04,       ///< the manual gain, in tenths of a dB
    rtlTcpCorrection = 0x05, ///< the stick's frequency error in ppm, a signed value
};
