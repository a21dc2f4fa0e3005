// What the environment asks of the RTL-SDR cards, read before anything is opened: RADIO's
// argument after a card's key, and the de-emphasis of FMTUNER_DEEMPHASIS.

#include <cards/rtlsdr/rtlsdrcard.h>

#include <radio/radiosetting.h>

#include <cstdlib>
#include <cstring>

TRadioChoice TRtlSdrCard::argumentFromEnvironment(const char *key, TChecker checker,
                                                  std::string &argument)
{
    argument.clear();
    const TRadioWords words = readRadio();
    if (!words.set)
        return radioNotSet;
    if (words.key != key)
        return radioOther;
    argument = words.rest;
    return checker(argument) ? radioNamed : radioRefused;
}

bool TRtlSdrCard::deemphasisFromEnvironment(double &microseconds)
{
    microseconds = 50;
    const char *value = std::getenv("FMTUNER_DEEMPHASIS");
    if (!value || !*value || std::strcmp(value, "50") == 0)
        return true;
    if (std::strcmp(value, "75") == 0) {
        microseconds = 75;
        return true;
    }
    return false;
}
