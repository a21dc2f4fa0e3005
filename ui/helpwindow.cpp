/*
 * Turns fixed notes on keys and signs, plus facts copied from the card, into titled parts, and
 * flattens them into wrapped lines that a scrolling list shows in a dialog. stationFacts reads the
 * card before the window is built; the section functions then only format that copy, so the text
 * stays as it was when the help opened. The window keeps the finished lines and its list refers to
 * them without copying. Widths are counted in bytes, which works because CP866 has one byte per
 * character.
 */
#include "helpwindow.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace
{

// Fixed text that nothing ties to the event handlers: a key changed elsewhere has to be changed
// here by hand.
THelpSection keySection()
{
    return {"Клавиши и мышь"_cp866,
            {
                "Tab, Shift-Tab      к следующему, предыдущему элементу окна"_cp866,
                "Вверх, Вниз, PgUp, PgDn, Home, End, колесо, щелчок (предустановки):"_cp866,
                "                    по предустановкам; плата настраивается на каждую"_cp866,
                "Пробел, двойной щелчок (предустановки): выбрать - шкала и частота к ней"_cp866,
                "Enter (предустановки) править строку: Enter - сохранить, Esc - отмена"_cp866,
                "Ins, Del            вставить пустую строку, удалить строку"_cp866,
                "Влево, Вправо, Home, End (шкала): 50 кГц вниз, вверх; 87.00, 108.00"_cp866,
                "щелчок по шкале     первый щелчок только выбирает её, следующие двигают"_cp866,
                "колесо над шкалой   на 3 шага: вверх - выше по частоте"_cp866,
                "<, >                поиск станции вниз, вверх"_cp866,
                "F9                  скан диапазона, новые станции - в предустановки"_cp866,
                "Запомнить           частоту на экране - в выбранную предустановку"_cp866,
                "Enter (шкала, флажки): нажать \"Звук\" - звук выкл., вкл."_cp866,
                "Esc                 конец поиска и выход; при правке - отмена правки"_cp866,
                "Alt-F3, щелчок [■]  выход"_cp866,
                "Ctrl-F5             двигать окно стрелками; Enter - оставить, Esc - назад"_cp866,
                "F1                  эта справка; Esc или щелчок [■] закрывают её"_cp866,
                "Подсказки в строке над кнопками - тоже кнопки: щелчок = клавиша."_cp866,
            }};
}

// Explains the words and bar cells that TIndicator::follow puts together, so the wording here has
// to match the wording there.
THelpSection indicatorSection()
{
    return {"Индикатор (справа от частоты и в конце строки подсказок)"_cp866,
            {
                std::string("\x10") +
                    " 101.70  плата играет эту частоту, не ту, что на экране (выбрана"_cp866,
                "         предустановка); всё дальше - о ней"_cp866,
                "поиск >, < поиск  идёт поиск вверх, вниз"_cp866,
                "тихо     звук выключен (кнопка \"Звук\", бесшумный поиск, скан)"_cp866,
                "нет звука  звуковое устройство не открылось или пропало"_cp866,
                "станция  последняя проверка нашла на частоте станцию"_cp866,
                "█▌  ░    сила сигнала: полная клетка, половина, пусто"_cp866,
                "ИМЯ      имя станции из RDS"_cp866,
                "стерео   станция передаёт стерео"_cp866,
            }};
}

// Cuts the result at 63 characters, so callers append names and other long texts outside it. The
// values go through printf's varargs: numbers and characters fit, a std::string does not.
std::string formatted(const char *format, auto... values)
{
    char text[64];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

/// The clock time sent, as local time with its offset from UTC: "03.01.2027 12:34 (UTC+3)".
std::string clockText(const TRdsDecoder::TClock &c)
{
    using namespace std::chrono;
    const sys_days utcDay{year(c.year) / month(unsigned(c.month)) / day(unsigned(c.day))};
    // Adding up minutes since the epoch carries the offset over midnight, month and year ends:
    // 02.01.2027 21:34 with 6 half hours becomes 00:34 on 03.01.2027.
    const minutes local = utcDay.time_since_epoch() + hours(c.hour) + minutes(c.minute) +
                          minutes(30 * c.offsetHalfHours);
    // floor gives the day's start even before the epoch, where a plain cast would round up, so
    // inDay stays within 0 to 1439.
    const sys_days localDay = floor<days>(sys_time<minutes>(local));
    const year_month_day date{localDay};
    const minutes inDay = local - localDay.time_since_epoch();
    // The sign is printed on its own and the half hours are split from the absolute value: -7
    // gives "-3:30", 6 gives "+3", and 0 leaves plain "UTC".
    const int offset = std::abs(c.offsetHalfHours);
    std::string zone = "UTC";
    if (offset != 0)
        zone += formatted(offset % 2 ? "%c%d:30" : "%c%d", c.offsetHalfHours < 0 ? '-' : '+',
                          offset / 2);
    return formatted("%02u.%02u.%04d %02d:%02d (", unsigned(date.day()), unsigned(date.month()),
                     int(date.year()), int(inDay.count() / 60), int(inDay.count() % 60)) +
           zone + ")";
}

THelpSection stationSection(const TStationFacts &f)
{
    const TRdsDetails &d = f.details;
    const std::string none = "нет"_cp866;
    const bool rds = f.abilities.rds;
    const std::string noRds = "плата не принимает RDS"_cp866;
    // Lacking RDS on the card comes before a value not received yet. The value is built before the
    // call even when it is not shown, so clockText also runs on a clock not valid and rdsPtyName
    // on a negative type.
    const auto rdsValue = [&](bool known, const std::string &value) {
        return !rds ? noRds : known ? value : none;
    };
    std::vector<std::string> lines;
    // 101700 kHz becomes "101.70" and 87050 becomes "87.05"; the units of kHz are dropped.
    lines.push_back("Частота      "_cp866 +
                    (f.kHz == 0
                         ? std::string("не настроена"_cp866)
                         : formatted("%u.%02u ", f.kHz / 1000, f.kHz % 1000 / 10) + "МГц"_cp866));
    lines.push_back("PI (код)     "_cp866 + rdsValue(d.pi != 0, formatted("%04X", d.pi)));
    lines.push_back("PS (имя)     "_cp866 + rdsValue(!f.ps.empty(), f.ps));
    lines.push_back("PTY (тип)    "_cp866 +
                    rdsValue(d.pty >= 0, formatted("%d ", d.pty) + rdsPtyName(d.pty)));
    lines.push_back("Радиотекст   "_cp866 + rdsValue(!f.text.empty(), f.text));
    lines.push_back("CT (время)   "_cp866 + rdsValue(d.clock.valid, clockText(d.clock)));
    // The two flags have no unknown state of their own, so a PI code other than 0 stands for
    // having received them.
    lines.push_back(
        "TP, TA       "_cp866 +
        rdsValue(d.pi != 0, std::string(d.tp ? "TP есть"_cp866 : "TP нет"_cp866) +
                                (d.ta ? ", идёт сообщение TA"_cp866 : ", TA нет"_cp866)));
    lines.push_back("Стерео       "_cp866 + std::string(!f.abilities.stereo || f.stereo < 0
                                                            ? "плата не различает"_cp866
                                                        : f.stereo > 0 ? "да"_cp866
                                                                       : "нет"_cp866));
    std::string signal;
    // The first reading present wins: decibels, then the driver's level, then the card's 0 to 100
    // strength. Each names its own scale, since the numbers can't be compared.
    if (d.hasSignalDb)
        signal = formatted("%.0f ", d.signalDb) + "дБ над шумом"_cp866;
    else if (d.driverSignal >= 0)
        signal = formatted("%d ", d.driverSignal) + "из 65535 (уровень драйвера)"_cp866;
    else if (f.abilities.signal && f.signal >= 0)
        signal = formatted("%d ", f.signal) + "из 100"_cp866;
    else
        signal = "плата не измеряет"_cp866;
    lines.push_back("Сигнал       "_cp866 + signal);
    return {"Станция (на момент открытия справки)"_cp866, lines};
}

THelpSection cardSection(const THelpFacts &facts)
{
    THelpSection part{
        "Плата"_cp866,
        {facts.card.empty() ? "плата себя не называет"_cp866 : facts.card,
         "Другую выбирает RADIO, например RADIO=rtlsdr; список - fmtuner --help."_cp866}};
    const TRdsDetails &d = facts.station.details;
    if (d.stick) {
        // The minus is printed apart because -5 / 10 is 0 and would lose it: -5 tenths must read
        // "-0.5".
        part.lines.push_back(
            "Усиление     "_cp866 +
            (d.autoGain ? std::string("автоматическое"_cp866)
                        : formatted("%s%d.%d ", d.gainTenthsDb < 0 ? "-" : "",
                                    std::abs(d.gainTenthsDb) / 10, std::abs(d.gainTenthsDb) % 10) +
                              "дБ"_cp866) +
            " (FMTUNER_SDR_GAIN)");
        part.lines.push_back("Поправка     "_cp866 + formatted("%d ppm", d.ppm) +
                             " (FMTUNER_SDR_PPM)");
        if (d.tuningRefused)
            part.lines.push_back(
                "Приёмник не принял усиление или поправку и работает с прежними."_cp866);
    }
    return part;
}

THelpSection settingsSection(const THelpFacts &facts)
{
    return {
        "Настройки"_cp866,
        {facts.settingsFile, "Записываются при выходе, если включено \"Автосохранение\"."_cp866}};
}

/// A line cut into pieces of at most width characters, at blanks where it can.
std::vector<std::string> wrapped(const std::string &line, std::size_t width)
{
    std::vector<std::string> out;
    std::string rest = line;
    while (rest.size() > width) {
        // The search starts at width itself, so a piece may fill the whole width when a blank
        // follows it. With width 10, "abcd efgh ijkl" is cut at 9 into "abcd efgh" and "  ijkl".
        std::size_t cut = rest.rfind(' ', width);
        // A blank at 0 is only the indent and would give an empty piece, so the line is cut at the
        // full width instead.
        if (cut == std::string::npos || cut == 0)
            cut = width;
        out.push_back(rest.substr(0, cut));
        rest = "  " + rest.substr(cut == width ? cut : cut + 1);
    }
    out.push_back(rest);
    return out;
}

/// The lines of the help, one per row.
class THelpText : public TListViewer
{
public:
    THelpText(const TRect &bounds, TScrollBar *bar, const std::vector<std::string> &aLines)
        : TListViewer(bounds, 1, nullptr, bar), lines(aLines)
    {
        // The range keeps the items asked for within lines, which getText indexes without a check.
        setRange(int(lines.size()));
    }

    void getText(char *dest, int item, short maxLen) override
    {
        const std::string &l = lines[std::size_t(item)];
        // dest needs room for maxLen characters and the closing zero; a negative maxLen counts as
        // 0.
        const std::size_t n = std::min(l.size(), std::size_t(std::max<short>(maxLen, 0)));
        std::memcpy(dest, l.data(), n);
        dest[n] = '\0';
    }

private:
    // Refers to the window's own lines, which must outlive this view and keep their number.
    const std::vector<std::string> &lines;
};

// 74 columns leave the list 72 between the frame's sides, two more than the longest wrapped line.
constexpr int windowWidth = helpTextWidth + 4;

TRect helpBounds(const TRect &r, std::size_t lineCount)
{
    // The two extra rows in the height are the frame. In an 80 by 25 area, 100 lines give a window
    // of 74 by 25 at column 3, row 0, and the list scrolls the rest.
    const int width = std::min(windowWidth, r.b.x - r.a.x);
    const int height = std::min(int(lineCount) + 2, r.b.y - r.a.y);
    const int x = r.a.x + (r.b.x - r.a.x - width) / 2, y = r.a.y + (r.b.y - r.a.y - height) / 2;
    return TRect(x, y, x + width, y + height);
}

std::vector<std::string> helpLines(const THelpFacts &facts)
{
    std::vector<std::string> lines;
    for (const THelpSection &s : helpSections(facts)) {
        // The blank line goes before each part but the first, so none is left at either end.
        if (!lines.empty())
            lines.emplace_back();
        // Titles are not wrapped and must fit helpTextWidth; the lines below get a blank in front,
        // which leaves them 69 characters before they wrap.
        lines.push_back(s.title);
        for (const std::string &l : s.lines)
            for (std::string &piece : wrapped(" " + l, helpTextWidth))
                lines.push_back(std::move(piece));
    }
    return lines;
}

} // namespace

std::vector<THelpSection> helpSections(const THelpFacts &facts)
{
    return {keySection(), indicatorSection(), stationSection(facts.station), cardSection(facts),
            settingsSection(facts)};
}

TStationFacts stationFacts(TRadioCard &card)
{
    TStationFacts f;
    f.kHz = card.frequency();
    f.abilities = card.abilities();
    // With nothing tuned the rest keeps its defaults. The abilities are filled in first because
    // stationSection words its answers by them.
    if (f.kHz == 0)
        return f;
    // The card is asked only for what its abilities list; the other fields keep the empty or -1
    // values that stationSection reads as unknown.
    if (f.abilities.rds) {
        f.ps = card.rdsName();
        f.text = card.rdsText();
    }
    if (f.abilities.stereo)
        f.stereo = card.stereo();
    if (f.abilities.signal)
        f.signal = card.signalStrength();
    if (f.abilities.details)
        f.details = card.rdsDetails();
    return f;
}

// The lines are built twice: the base class needs their count for the height before the member
// exists.
THelpWindow::THelpWindow(const TRect &bounds, const THelpFacts &facts) noexcept
    : TWindowInit(&THelpWindow::initFrame),
      TDialog(helpBounds(bounds, helpLines(facts).size()), "Справка"_cp866), lines(helpLines(facts))
{
    // The bar lies on the right frame column between the corners, so it takes no width from the
    // text.
    auto *bar = new TScrollBar(TRect(size.x - 1, 1, size.x, size.y - 1));
    insert(bar);
    // This has to be the member, not a temporary, as the list keeps a reference to it.
    auto *text = new THelpText(TRect(1, 1, size.x - 1, size.y - 1), bar, lines);
    insert(text);
    // Gives the list the focus, so the arrow and page keys scroll the text at once.
    text->select();
}
