#include <cards/port/hardware/portaccess.h>

#include <radio/ports.h>

#include <cerrno>

namespace
{

class THardwareBus final : public TPortBus
{
public:
    void open(TPortKernel &aKernel, const std::vector<TPortSpan> &ports)
    {
        kernel = &aKernel;
        opened = ports;
    }

    // The kernel opened only these ports; an access to any other would fault, so it is
    // dropped (the entry point refuses a port no card can have before anything is opened).
    void out(std::uint16_t address, std::uint8_t value) override
    {
        if (inPortSpans(opened, address))
            kernel->outByte(address, value);
    }
    std::uint8_t in(std::uint16_t address) override
    {
        return inPortSpans(opened, address) ? kernel->inByte(address) : 0xFF;
    }
    void wait(unsigned count) override { waitRealMs(count); }

private:
    TPortKernel *kernel = nullptr;
    std::vector<TPortSpan> opened;
};

THardwareBus hardwareBus;

void closePorts(TPortKernel &kernel, const std::vector<TPortSpan> &ports, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        kernel.permitPorts(ports[i].base, ports[i].count, false);
}

} // namespace

TPortReport openPortsOn(TPortKernel &kernel, const std::vector<TPortSpan> &ports)
{
    TPortReport result;
    std::size_t opened = 0;
    for (; opened < ports.size(); ++opened) {
        const int error = kernel.permitPorts(ports[opened].base, ports[opened].count, true);
        if (error == 0)
            continue;
        result = {TPortFault::noPortAccess, error};
        // Some ports are of no use without the others.
        closePorts(kernel, ports, opened);
        opened = 0;
        break;
    }
    // Privileges go in every case, before the environment, the settings file or the terminal
    // is read.
    if (!kernel.dropPrivileges()) {
        closePorts(kernel, ports, opened);
        return TPortFault::privilegesKept;
    }
    if (result.ok()) {
        hardwareBus.open(kernel, ports);
        installPortBus(&hardwareBus);
    }
    return result;
}
