#include <tvision/tstatictext.h>

#include <cstring>

namespace
{

constexpr char centreMark = '\x03';
constexpr int maxText = 255;

} // namespace

TStaticText::TStaticText(const TRect &bounds, const char *aText) noexcept
    : TView(bounds), text(newStr(aText))
{
    growMode |= gfFixed;
}

TStaticText::~TStaticText()
{
    delete[] text;
}

TPalette &TStaticText::getPalette() const
{
    static TPalette palette("\x06", 1);
    return palette;
}

void TStaticText::getText(char *s)
{
    if (!text) {
        *s = '\0';
        return;
    }
    size_t n = strnlen(text, maxText);
    memcpy(s, text, n);
    s[n] = '\0';
}

void TStaticText::draw()
{
    const TColorAttr color = TColorAttr(getColor(1) & 0xFF);
    const int width = size.x > maxViewWidth ? maxViewWidth : size.x;
    char s[maxText + 1];
    getText(s);
    const int len = int(strlen(s));

    TDrawBuffer b;
    int p = 0;
    bool centre = false;
    for (int y = 0; y < size.y; ++y) {
        b.moveChar(0, ' ', color, ushort(width > 0 ? width : 0));
        if (p < len && width > 0) {
            if (s[p] == centreMark) {
                centre = true;
                ++p;
            }
            // Take whole words (with the blanks before each) while they fit and no line
            // end comes; a word that does not fit starts the next row.
            const int start = p;
            int end = p;
            int q = p;
            while (q < len && s[q] != '\n') {
                int w = q;
                while (w < len && s[w] == ' ')
                    ++w;
                int e = w;
                while (e < len && s[e] != ' ' && s[e] != '\n')
                    ++e;
                if (e == w) { // only blanks up to the line end or the text's end
                    q = e;
                    break;
                }
                if (e - start > width) {
                    if (end == start) // a single word wider than the view is cut
                        end = start + width;
                    break;
                }
                end = e;
                q = e;
            }
            const int n = end - start;
            const int x = centre ? (width - n) / 2 : 0;
            for (int k = 0; k < n; ++k)
                b.putChar(ushort(x + k), s[start + k]);
            p = end;
            while (p < len && s[p] == ' ')
                ++p;
            if (p < len && s[p] == '\n') {
                centre = false;
                ++p;
            }
        }
        writeLine(0, y, size.x, 1, b);
    }
}
