#pragma once
// The seam through which the receiver gets its samples: a stick over USB, an rtl_tcp server or
// the synthetic band. Every source delivers what a stick delivers: interleaved unsigned 8-bit
// I and Q, centred on 127.5.

#include <base/report.h>
#include <cards/rtlsdr/sticktuning.h>

#include <cstddef>
#include <cstdint>

/// Why a source could not be opened or stopped delivering; the entry point words the message.
enum class TSourceProblem {
    noDevice,     ///< no stick at that index
    busy,         ///< claimed by the kernel's DVB driver or another program
    noPermission, ///< the USB device node is not open to this user
    cannotOpen,   ///< the stick is there but does not open (a USB error)
    unreachable,  ///< no rtl_tcp server answers at the address
    unknownHost,  ///< the server's name is not known to the resolver
    notServer,    ///< something answers there, but not with an rtl_tcp greeting
    silentServer, ///< a connection is taken there, but nothing is said on it (rtl_tcp busy
                  ///< with another client, which it serves alone)
    lost,         ///< delivered for a while, then the stick was pulled or the connection dropped
    stalled,      ///< delivered for a while, then nothing more for 2 s, without an error
};

/// A source's problem, with the errno where the system gave one; empty while all is well.
using TSourceReport = TReport<TSourceProblem>;

class TIqSource
{
public:
    virtual ~TIqSource() = default;

    /// Centres the source on centreHz at sampleRate samples per second; false when the device
    /// refuses either. Samples already on their way may still be of the old tuning.
    virtual bool tune(std::uint32_t centreHz, std::uint32_t sampleRate) = 0;
    /// Fills buffer with up to size bytes (size even), blocking until some are there; returns
    /// the count, always even. 0 means the source is gone (the stick was pulled, the connection
    /// dropped, or cancel was called); problem says why.
    virtual std::size_t read(std::uint8_t *buffer, std::size_t size) = 0;
    /// Called from another thread: a read that blocks returns soon, and every later one at once.
    virtual void cancel() = 0;
    /// Why the source stopped delivering; empty while it works.
    virtual TSourceReport problem() const = 0;
    /// Sets the stick's gain and frequency correction once, before the first tuning; a manual
    /// gain becomes the nearest the tuner has (tuning then holds that one). False when the
    /// stick refused them. A source without a stick behind it takes them as they are.
    virtual bool adjust(TStickTuning &tuning)
    {
        (void)tuning;
        return true;
    }
};
