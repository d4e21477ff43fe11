// text.cpp - drawing text: TextOut (GDI.33) and DrawText (USER.85).
#include "gdi/gdi.h"

#include <algorithm>
#include <string>
#include <vector>

namespace win16::gdi {
namespace {

// Draws the glyphs of `text` with their cell's top left at device (x, y) of the target,
// background first when `opaque`; `underline` (may be null) marks the bytes drawn with a
// line under them. Returns the width drawn.
int DrawRun(const Target& target, const FontData& font, int x, int y, const char* text, int count,
            const Dc& dc, const std::vector<bool>* underline) {
    int width = TextWidth(font, text, count);
    Box clip = BoxOf(target.clip);
    PixelStore& store = *target.store;
    if (dc.state.background_mode == OPAQUE)
        FillBox(store, Intersect({x, y, x + width, y + font.height}, clip),
                DeviceColour(dc.state.background, store.mono));
    Pixel ink = DeviceColour(dc.state.text, store.mono);
    int pen = x;
    for (int i = 0; i < count;) {
        int consumed = 1, advance = 0;
        const Glyph& glyph = GlyphAt(font, text, count, i, &consumed, &advance);
        Box cell = Intersect({pen, y, pen + advance, y + font.height}, clip);
        if (!cell.Empty()) {
            for (int row = cell.top; row < cell.bottom; ++row) {
                std::uint16_t bits = glyph.rows[row - y];
                if (bits == 0) continue;
                Pixel* line = store.Row(row);
                for (int col = cell.left; col < cell.right; ++col) {
                    int bit = col - pen;
                    if (bit < 16 && (bits & (0x8000 >> bit))) line[col] = ink;
                }
            }
            if (underline != nullptr && (*underline)[static_cast<std::size_t>(i)]) {
                int row = y + (font.ascent + 1 < font.height ? font.ascent + 1 : font.height - 1);
                if (row >= cell.top && row < cell.bottom)
                    FillBox(store, {cell.left, row, cell.right, row + 1}, ink);
            }
        }
        pen += advance;
        i += consumed;
    }
    return width;
}

struct Line {
    std::string text;
    std::vector<bool> underline;
};

// The text with its mnemonic prefixes resolved: "&x" draws x underlined, "&&" draws "&", a
// final lone "&" draws nothing.
Line ResolvePrefixes(const char* text, int count, bool prefixes) {
    Line line;
    for (int i = 0; i < count; ++i) {
        char c = text[i];
        bool mark = false;
        if (prefixes && c == '&') {
            if (i + 1 >= count) break;
            c = text[++i];
            mark = c != '&';
        }
        line.text.push_back(c);
        line.underline.push_back(mark);
    }
    return line;
}

void Append(Line& to, const Line& from, std::size_t begin, std::size_t end) {
    to.text.append(from.text, begin, end - begin);
    to.underline.insert(to.underline.end(), from.underline.begin() + static_cast<long>(begin),
                        from.underline.begin() + static_cast<long>(end));
}

int Width(const FontData& font, const Line& line) {
    return TextWidth(font, line.text.data(), static_cast<int>(line.text.size()));
}

// Splits at line ends (CR LF, LF or CR) and, with `wrap`, between words so that each line
// fits `width` where it can: a word wider than the line stands alone.
std::vector<Line> SplitLines(const FontData& font, const Line& all, bool wrap, int width) {
    std::vector<Line> lines;
    std::size_t start = 0, n = all.text.size();
    while (start <= n) {
        std::size_t end = start;
        while (end < n && all.text[end] != '\r' && all.text[end] != '\n')
            ++end;
        Line para;
        Append(para, all, start, end);
        if (!wrap) {
            lines.push_back(para);
        } else {
            std::size_t pos = 0;
            do {
                std::size_t fit = pos, scan = pos;
                while (scan < para.text.size()) {
                    std::size_t word = scan;
                    while (word < para.text.size() && para.text[word] == ' ')
                        ++word;
                    while (word < para.text.size() && para.text[word] != ' ')
                        ++word;
                    Line candidate;
                    Append(candidate, para, pos, word);
                    if (Width(font, candidate) > width && fit > pos) break;
                    fit = scan = word;
                }
                Line piece;
                Append(piece, para, pos, fit);
                lines.push_back(piece);
                pos = fit;
                while (pos < para.text.size() && para.text[pos] == ' ')
                    ++pos;
            } while (pos < para.text.size());
        }
        if (end >= n) break;
        start = end + (all.text[end] == '\r' && end + 1 < n && all.text[end + 1] == '\n' ? 2 : 1);
    }
    return lines;
}

} // namespace
} // namespace win16::gdi

using namespace win16::gdi;

extern "C" {

// TextOut (GDI.33): the first `count` bytes at logical (x, y), placed by the context's
// alignment (TA_LEFT, TA_RIGHT or TA_CENTER across; TA_TOP, TA_BOTTOM or TA_BASELINE
// down), in the text colour over the background colour when the mode is OPAQUE, clipped to
// the context. FALSE for a bad context or a negative count.
BOOL TextOut(HDC dc, SHORT x, SHORT y, LPCSTR text, SHORT count) {
    Dc* context = FindDc(dc);
    Target target;
    if (context == nullptr || count < 0 || (text == nullptr && count > 0) || !TargetOf(dc, &target))
        return FALSE;
    const FontData& font = FontOfDc(*context);
    int width = TextWidth(font, text, count);
    int left = x, top = y;
    UINT across = context->state.align & TA_CENTER;
    if (across == TA_CENTER)
        left -= width / 2;
    else if (across == TA_RIGHT)
        left -= width;
    UINT down = context->state.align & TA_BASELINE;
    if (down == TA_BASELINE)
        top -= font.ascent;
    else if (down == TA_BOTTOM)
        top -= font.height;
    DrawRun(target, font, left + target.viewport.x + target.origin.x,
            top + target.viewport.y + target.origin.y, text, count, *context, nullptr);
    Drawn(target);
    return TRUE;
}

// DrawText (USER.85): the text (count -1: up to its NUL) formatted in the rectangle
// (logical units) and drawn as TextOut draws, clipped to the rectangle unless DT_NOCLIP.
// Lines end at CR LF, LF or CR unless DT_SINGLELINE (then DT_VCENTER and DT_BOTTOM place
// the line); DT_WORDBREAK breaks between words to fit the width; "&" marks the next
// character's underline unless DT_NOPREFIX. DT_CALCRECT draws nothing and sets the
// rectangle's right and bottom to fit the text. Returns the height of the text, 0 on
// failure.
SHORT DrawText(HDC dc, LPCSTR text, SHORT count, LPRECT rect, UINT format) {
    Dc* context = FindDc(dc);
    Target target;
    if (context == nullptr || rect == nullptr || text == nullptr || !TargetOf(dc, &target))
        return 0;
    int length = count;
    if (count < 0) {
        length = 0;
        while (length < 0x7FFF && text[length] != '\0')
            ++length;
    }
    const FontData& font = FontOfDc(*context);
    Line all = ResolvePrefixes(text, length, !(format & DT_NOPREFIX));
    bool single = (format & DT_SINGLELINE) != 0;
    std::vector<Line> lines;
    if (single)
        lines.push_back(all);
    else
        lines = SplitLines(font, all, (format & DT_WORDBREAK) != 0, rect->right - rect->left);
    int height = static_cast<int>(lines.size()) * font.height;
    if (format & DT_CALCRECT) {
        int widest = 0;
        for (const Line& line : lines)
            widest = std::max(widest, Width(font, line));
        if (!(format & DT_WORDBREAK) || single)
            rect->right = static_cast<SHORT>(rect->left + widest);
        rect->bottom = static_cast<SHORT>(rect->top + height);
        return static_cast<SHORT>(height);
    }
    int top = rect->top;
    if (single && (format & DT_VCENTER))
        top = rect->top + (rect->bottom - rect->top - font.height) / 2;
    else if (single && (format & DT_BOTTOM))
        top = rect->bottom - font.height;
    int dx = target.viewport.x + target.origin.x, dy = target.viewport.y + target.origin.y;
    if (!(format & DT_NOCLIP)) {
        Box clip = Intersect(BoxOf(target.clip), {rect->left + dx, rect->top + dy, rect->right + dx,
                                                  rect->bottom + dy});
        if (clip.Empty()) clip = {0, 0, 0, 0};
        target.clip = RECT{static_cast<SHORT>(clip.left), static_cast<SHORT>(clip.top),
                           static_cast<SHORT>(clip.right), static_cast<SHORT>(clip.bottom)};
    }
    for (const Line& line : lines) {
        int width = Width(font, line);
        int left = rect->left;
        if (format & DT_CENTER)
            left = rect->left + (rect->right - rect->left - width) / 2;
        else if (format & DT_RIGHT)
            left = rect->right - width;
        DrawRun(target, font, left + dx, top + dy, line.text.data(),
                static_cast<int>(line.text.size()), *context, &line.underline);
        top += font.height;
    }
    Drawn(target);
    return static_cast<SHORT>(height);
}

} // extern "C"
