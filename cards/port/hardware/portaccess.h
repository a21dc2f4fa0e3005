#pragma once
// How the hardware backend comes by its ports, apart from the kernel that gives them: ask for
// the ports the drivers may use and no others, then give up every elevated privilege, and
// reach the ports with the processor's I/O instructions only where they were given.

#include <cards/port/portbackend.h>

#include <cstdint>
#include <vector>

/// What the hardware backend asks of the kernel and of the processor; the tests give it a
/// fake one to see what it asks for.
class TPortKernel
{
public:
    virtual ~TPortKernel() = default;
    /// Opens (on) or closes the count ports from base to this process: 0, or an errno.
    virtual int permitPorts(std::uint16_t base, std::uint16_t count, bool on) = 0;
    /// Gives up every elevated privilege for good; false when one is kept.
    virtual bool dropPrivileges() = 0;
    virtual void outByte(std::uint16_t address, std::uint8_t value) = 0;
    virtual std::uint8_t inByte(std::uint16_t address) = 0;
};

/// openPortBackend on this kernel: the spans are opened in order; when one cannot be, those
/// already opened are closed again. The privileges go in every case, after the ports are
/// asked for; when they cannot, no port stays open. Only when all is well is the bus
/// installed, and it reaches none but the opened ports.
TPortReport openPortsOn(TPortKernel &kernel, const std::vector<TPortSpan> &ports);
