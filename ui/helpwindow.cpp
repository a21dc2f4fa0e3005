#include "helpwindow.h"

#include <algorithm>
#include <cstring>

namespace
{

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

THelpSection cardSection(const THelpFacts &facts)
{
    return {"Плата"_cp866,
            {facts.card.empty() ? "плата себя не называет"_cp866 : facts.card,
             "Другую выбирает RADIO, например RADIO=rtlsdr; список - fmtuner --help."_cp866}};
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
        std::size_t cut = rest.rfind(' ', width);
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
        setRange(int(lines.size()));
    }

    void getText(char *dest, int item, short maxLen) override
    {
        const std::string &l = lines[std::size_t(item)];
        const std::size_t n = std::min(l.size(), std::size_t(std::max<short>(maxLen, 0)));
        std::memcpy(dest, l.data(), n);
        dest[n] = '\0';
    }

private:
    const std::vector<std::string> &lines;
};

constexpr int windowWidth = helpTextWidth + 4;

TRect helpBounds(const TRect &r, std::size_t lineCount)
{
    const int width = std::min(windowWidth, r.b.x - r.a.x);
    const int height = std::min(int(lineCount) + 2, r.b.y - r.a.y);
    const int x = r.a.x + (r.b.x - r.a.x - width) / 2, y = r.a.y + (r.b.y - r.a.y - height) / 2;
    return TRect(x, y, x + width, y + height);
}

std::vector<std::string> helpLines(const THelpFacts &facts)
{
    std::vector<std::string> lines;
    for (const THelpSection &s : helpSections(facts)) {
        if (!lines.empty())
            lines.emplace_back();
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
    return {keySection(), indicatorSection(), cardSection(facts), settingsSection(facts)};
}

THelpWindow::THelpWindow(const TRect &bounds, const THelpFacts &facts) noexcept
    : TWindowInit(&THelpWindow::initFrame),
      TDialog(helpBounds(bounds, helpLines(facts).size()), "Справка"_cp866), lines(helpLines(facts))
{
    auto *bar = new TScrollBar(TRect(size.x - 1, 1, size.x, size.y - 1));
    insert(bar);
    auto *text = new THelpText(TRect(1, 1, size.x - 1, size.y - 1), bar, lines);
    insert(text);
    text->select();
}
