#include <app/cardkinds.h>

#include <app/backends.h>
#include <app/portkind.h>
#include <app/rtlsdrkind.h>
#include <app/v4l2kind.h>

#include <app/exitstatus.h>

#include <cstdlib>

std::span<TCardKind *const> cardKinds()
{
    static TPortKind ports(programBackends());
    static TV4l2Kind v4l2(programBackends());
    static TRtlSdrKind rtlsdr(programBackends());
    // The order of detection: a kind's cards are asked after those of the kinds before it.
    static TCardKind *const kinds[] = {&ports, &v4l2, &rtlsdr};
    return kinds;
}

std::string quotedRadio()
{
    const char *value = std::getenv("RADIO");
    return quotable(value ? value : "");
}
