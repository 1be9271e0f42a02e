#include "spreadsheet/formula/XLSFormater.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include "spreadsheet/formula/XLSEvaluator.h"
#include "spreadsheet/formula/XLSMask.h"

namespace qm::xls {

namespace {

enum Kind { kLit, kDigit, kPoint, kComma, kPercent, kExp, kDate, kAmPm, kElapsed, kGeneral, kAt, kFracSec };

struct Tok {
    Tok(Kind k = kLit, std::u16string text = {}) : K(k), Text(std::move(text)) {}
    Kind K = kLit;
    std::u16string Text; // literal text; the date letter run ("yyyy"); the AM/PM form
    char16_t Ch = 0;     // digit placeholder, exponent sign, date letter (lower case)
    int Count = 0;       // date letters, elapsed width, fraction digits
    bool Minute = false; // an "m" run that means minutes
};

struct Section {
    std::vector<Tok> Toks;
    std::u16string Color;
    bool Chinese = false; // "[$-804]" and the other Chinese locale codes: Chinese month and day names
    bool HasCondition = false;
    char16_t CondOp = 0, CondOp2 = 0;
    double CondValue = 0;
    bool IsDate() const {
        for (const Tok& t : Toks)
            if (t.K == kDate || t.K == kAmPm || t.K == kElapsed) return true;
        return false;
    }
    bool Has(Kind k) const {
        for (const Tok& t : Toks)
            if (t.K == k) return true;
        return false;
    }
};

char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

bool StartsWithNoCase(std::u16string_view s, size_t i, std::u16string_view w) {
    if (i + w.size() > s.size()) return false;
    for (size_t k = 0; k < w.size(); ++k)
        if (Lower(s[i + k]) != Lower(w[k])) return false;
    return true;
}

// Splits at ";" outside quotes, brackets and escapes.
std::vector<std::u16string> SplitSections(std::u16string_view f) {
    std::vector<std::u16string> out(1);
    bool quote = false;
    int bracket = 0;
    for (size_t i = 0; i < f.size(); ++i) {
        const char16_t c = f[i];
        if (!quote && c == u'\\' && i + 1 < f.size()) {
            out.back() += c;
            out.back() += f[++i];
            continue;
        }
        if (c == u'"') quote = !quote;
        else if (!quote && c == u'[') ++bracket;
        else if (!quote && c == u']' && bracket) --bracket;
        else if (!quote && !bracket && c == u';') {
            out.emplace_back();
            continue;
        }
        out.back() += c;
    }
    return out;
}

const char16_t* const Colors[] = {u"red",    u"green", u"blue", u"black",  u"maroon",
                                  u"yellow", u"white", u"cyan", u"magenta"};

// Literal text, joined to the literal before it.
void AddLiteral(Section& sec, std::u16string t) {
    if (!sec.Toks.empty() && sec.Toks.back().K == kLit) sec.Toks.back().Text += t;
    else sec.Toks.push_back({kLit, std::move(t)});
}

// A bracketed code ("[Red]", "[>100]", "[$-804]", "[h]") without its brackets.
void ParseBracket(std::u16string_view in, Section& sec) {
    if (!in.empty() && in[0] == u'$') {
        const size_t dash = in.find(u'-');
        AddLiteral(sec, std::u16string(in.substr(1, dash == std::u16string_view::npos ? in.size() - 1 : dash - 1)));
        // The locale code after "-" (hex, calendar bits above the low 16): its primary language 4 is Chinese.
        uint32_t lcid = 0;
        bool digits = false;
        for (size_t k = dash == std::u16string_view::npos ? in.size() : dash + 1; k < in.size(); ++k) {
            const char16_t h = Lower(in[k]);
            const int d = h >= u'0' && h <= u'9' ? h - u'0' : h >= u'a' && h <= u'f' ? h - u'a' + 10 : -1;
            if (d < 0 || lcid > 0xFFFFFFF) {
                digits = false;
                break;
            }
            lcid = lcid * 16 + static_cast<uint32_t>(d);
            digits = true;
        }
        if (digits && (lcid & 0x3FF) == 0x04) sec.Chinese = true;
        return;
    }
    if (!in.empty() && (in[0] == u'<' || in[0] == u'>' || in[0] == u'=')) {
        size_t k = 0;
        sec.HasCondition = true;
        sec.CondOp = in[k++];
        if (k < in.size() && (in[k] == u'=' || in[k] == u'>')) sec.CondOp2 = in[k++];
        StrToFloatSep(in.substr(k), u'.', sec.CondValue);
        return;
    }
    std::u16string low;
    for (char16_t ch : in) low += Lower(ch);
    bool color = false;
    for (const char16_t* name : Colors)
        if (low == name) color = true;
    if (color || low.starts_with(u"color")) {
        if (color && sec.Color.empty()) sec.Color = low;
        return;
    }
    if (!low.empty() && (low[0] == u'h' || low[0] == u'm' || low[0] == u's') &&
        low.find_first_not_of(low[0]) == std::u16string::npos) {
        Tok t{kElapsed};
        t.Ch = low[0];
        t.Count = static_cast<int>(low.size());
        sec.Toks.push_back(t);
    }
    // Other codes ([DBNum1], [$-804] locales) change nothing here.
}

// A "." at s[i]: fractions of a second after "s" (i moves past their zeros), else the decimal point.
void ParsePoint(std::u16string_view s, size_t& i, Section& sec) {
    bool afterSeconds = false;
    for (auto it = sec.Toks.rbegin(); it != sec.Toks.rend(); ++it) {
        if (it->K == kLit) continue;
        afterSeconds = (it->K == kDate && it->Ch == u's') || (it->K == kElapsed && it->Ch == u's');
        break;
    }
    if (afterSeconds && i + 1 < s.size() && s[i + 1] == u'0') {
        Tok t{kFracSec};
        while (i + 1 < s.size() && s[i + 1] == u'0') ++t.Count, ++i;
        sec.Toks.push_back(t);
    } else {
        sec.Toks.push_back({kPoint});
    }
}

// "m" right after an hour or right before a second means minutes.
void MarkMinutes(Section& sec) {
    for (size_t i = 0; i < sec.Toks.size(); ++i) {
        Tok& t = sec.Toks[i];
        if (t.K != kDate || t.Ch != u'm' || t.Count > 2) continue;
        for (size_t j = i; j-- > 0;) {
            const Tok& p = sec.Toks[j];
            if (p.K == kLit) continue;
            if ((p.K == kDate && p.Ch == u'h') || (p.K == kElapsed && p.Ch == u'h')) t.Minute = true;
            break;
        }
        for (size_t j = i + 1; j < sec.Toks.size() && !t.Minute; ++j) {
            const Tok& p = sec.Toks[j];
            if (p.K == kLit) continue;
            if ((p.K == kDate && p.Ch == u's') || (p.K == kElapsed && p.Ch == u's')) t.Minute = true;
            break;
        }
    }
}

// True when the section so far ends in a "/" and the digits of a written denominator ("/1" of "/10").
bool FixedDenominatorGoesOn(const Section& sec) {
    if (sec.Toks.empty() || sec.Toks.back().K != kLit) return false;
    const std::u16string& t = sec.Toks.back().Text;
    const size_t slash = t.rfind(u'/');
    if (slash == std::u16string::npos || slash + 1 == t.size()) return false;
    for (size_t i = slash + 1; i < t.size(); ++i)
        if (t[i] < u'0' || t[i] > u'9') return false;
    return t[slash + 1] != u'0';
}

Section Parse(std::u16string_view s, uint8_t option) {
    Section sec;
    auto lit = [&](std::u16string t) { AddLiteral(sec, std::move(t)); };
    for (size_t i = 0; i < s.size(); ++i) {
        const char16_t c = s[i];
        const char16_t lc = Lower(c);
        if (c == u'"') {
            size_t j = i + 1;
            std::u16string t;
            while (j < s.size() && s[j] != u'"') t += s[j++];
            lit(t);
            i = j;
        } else if (c == u'\\') {
            if (i + 1 < s.size()) lit(std::u16string(1, s[++i]));
        } else if (c == u'_') {
            if (i + 1 < s.size()) {
                ++i;
                lit(option == 1 ? std::u16string(1, s[i]) : std::u16string(u" "));
            }
        } else if (c == u'*') {
            if (option == 1) ++i;
        } else if (c == u'[') {
            const size_t j = s.find(u']', i);
            if (j == std::u16string_view::npos) {
                lit(std::u16string(s.substr(i)));
                break;
            }
            const std::u16string_view in = s.substr(i + 1, j - i - 1);
            i = j;
            ParseBracket(in, sec);
        } else if (StartsWithNoCase(s, i, u"General")) {
            sec.Toks.push_back({kGeneral});
            i += 6;
        } else if (c == u'@') {
            sec.Toks.push_back({kAt});
        } else if (c == u'0' && FixedDenominatorGoesOn(sec)) {
            lit(u"0"); // "?/10": the denominator's 0 is a digit, not a placeholder
        } else if (c == u'0' || c == u'#' || c == u'?') {
            Tok t{kDigit};
            t.Ch = c;
            sec.Toks.push_back(t);
        } else if (c == u'.') {
            ParsePoint(s, i, sec);
        } else if (c == u',') {
            sec.Toks.push_back({kComma});
        } else if (c == u'%') {
            sec.Toks.push_back({kPercent, u"%"});
        } else if ((c == u'E' || c == u'e') && i + 1 < s.size() && (s[i + 1] == u'+' || s[i + 1] == u'-')) {
            Tok t{kExp};
            t.Ch = s[++i];
            sec.Toks.push_back(t);
        } else if (StartsWithNoCase(s, i, u"AM/PM") || StartsWithNoCase(s, i, u"A/P")) {
            const size_t n = StartsWithNoCase(s, i, u"AM/PM") ? 5 : 3;
            Tok t{kAmPm, std::u16string(s.substr(i, n))};
            sec.Toks.push_back(t);
            i += n - 1;
        } else if (lc == u'a' && i + 2 < s.size() && Lower(s[i + 1]) == u'a' && Lower(s[i + 2]) == u'a') {
            Tok t{kDate};
            t.Ch = u'a';
            while (i < s.size() && Lower(s[i]) == u'a') ++t.Count, ++i;
            --i;
            sec.Toks.push_back(t);
        } else if (lc == u'y' || lc == u'm' || lc == u'd' || lc == u'h' || lc == u's') {
            Tok t{kDate};
            t.Ch = lc;
            while (i < s.size() && Lower(s[i]) == lc) ++t.Count, ++i;
            --i;
            sec.Toks.push_back(t);
        } else {
            lit(std::u16string(1, c));
        }
    }
    MarkMinutes(sec);
    return sec;
}

std::u16string Ascii(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// x (>= 0) rounded half up to `decimals` places, as integer and fraction digit strings (no
// leading zeros in the integer part). The digits are the shortest that read back as x, the
// double's own value (1.2345 under 0.0% is 123.44999999999999: 123.4%), up to 15 significant
// digits shown; beyond them x counts with its 15.
void FormaterRoundDecimal(double x, int decimals, std::string& intPart, std::string& fracPart) {
    intPart.clear();
    fracPart.assign(static_cast<size_t>(decimals), '0');
    if (x == 0) return;
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf - 1, x, std::chars_format::scientific);
    *r.ptr = '\0';
    const char* ep = std::find(buf, r.ptr, 'e');
    if (std::atoi(ep + 1) + 1 + decimals > 15) {
        r = std::to_chars(buf, buf + sizeof buf - 1, x, std::chars_format::scientific, 14);
        *r.ptr = '\0';
        ep = std::find(buf, r.ptr, 'e');
    }
    std::string d;
    for (const char* c = buf; c < ep; ++c)
        if (*c != '.') d += *c;
    const int e = std::atoi(ep + 1);
    int intCount = e + 1;
    if (intCount <= 0) {
        d.insert(0, static_cast<size_t>(-intCount), '0');
        intCount = 0;
    }
    const size_t keep = static_cast<size_t>(intCount + decimals);
    if (keep < d.size()) {
        const bool up = d[keep] >= '5';
        d.resize(keep);
        if (up) {
            size_t k = keep;
            while (k > 0) {
                if (d[k - 1] == '9') {
                    d[k - 1] = '0';
                    --k;
                } else {
                    ++d[k - 1];
                    break;
                }
            }
            if (k == 0) {
                d.insert(0, 1, '1');
                ++intCount;
            }
        }
    } else {
        d.append(keep - d.size(), '0');
    }
    intPart = d.substr(0, static_cast<size_t>(intCount));
    const size_t nz = intPart.find_first_not_of('0');
    intPart = nz == std::string::npos ? std::string() : intPart.substr(nz);
    fracPart = d.substr(static_cast<size_t>(intCount), static_cast<size_t>(decimals));
}

std::u16string Group(const std::u16string& digits) {
    std::u16string out;
    int n = 0;
    for (size_t i = digits.size(); i-- > 0;) {
        const bool digit = digits[i] >= u'0' && digits[i] <= u'9';
        if (digit && n && n % 3 == 0) out.insert(out.begin(), u',');
        out.insert(out.begin(), digits[i]);
        if (digit) ++n;
    }
    return out;
}

// Where the parts of a fraction format stand.
struct FractionLayout {
    size_t Slash = SIZE_MAX;
    size_t NumFirst = 0;                     // the first numerator placeholder
    std::vector<size_t> IntPh, NumPh, DenPh; // placeholder positions
    int64_t Fixed = 0;                       // a denominator written as digits ("/8")
    std::u16string AfterFixed;               // what follows those digits in the "/" literal
    size_t End = 0;                          // past the denominator's placeholders
    bool Mixed() const { return !IntPh.empty(); }
};

// False when the section is no fraction format.
bool FractionLayoutOf(const std::vector<Tok>& toks, FractionLayout& f) {
    for (size_t i = 1; i < toks.size() && f.Slash == SIZE_MAX; ++i)
        if (toks[i].K == kLit && !toks[i].Text.empty() && toks[i].Text[0] == u'/' && toks[i - 1].K == kDigit)
            f.Slash = i;
    if (f.Slash == SIZE_MAX) return false;
    for (const Tok& t : toks)
        if (t.K == kPoint || t.K == kExp || t.K == kPercent) return false;
    // Numerator placeholders right before the "/", integer placeholders before them.
    f.NumFirst = f.Slash;
    while (f.NumFirst > 0 && toks[f.NumFirst - 1].K == kDigit) --f.NumFirst;
    for (size_t i = 0; i < f.NumFirst; ++i)
        if (toks[i].K == kDigit) f.IntPh.push_back(i);
    for (size_t i = f.NumFirst; i < f.Slash; ++i) f.NumPh.push_back(i);
    // A denominator written as digits ("/8"), or its placeholders after the "/".
    const std::u16string& st = toks[f.Slash].Text;
    size_t k = 1;
    while (k < st.size() && st[k] >= u'0' && st[k] <= u'9' && f.Fixed < 100000000)
        f.Fixed = f.Fixed * 10 + (st[k++] - u'0');
    f.AfterFixed = st.substr(k);
    f.End = f.Slash + 1;
    if (k == 1 && st.size() == 1)
        while (f.End < toks.size() && toks[f.End].K == kDigit) f.DenPh.push_back(f.End++);
    return f.Fixed != 0 || !f.DenPh.empty();
}

// The fraction of Frac with the layout's fixed denominator, or the nearest one its placeholders allow.
void NearestFraction(double frac, const FractionLayout& f, int64_t& num, int64_t& den) {
    num = 0;
    den = 1;
    if (f.Fixed > 0) {
        den = f.Fixed;
        // An exact half rounds down (0.625 under "?/100" is 62/100), as the other programs show it.
        num = static_cast<int64_t>(std::ceil(frac * static_cast<double>(den) - 0.5));
        return;
    }
    const int64_t maxDen = static_cast<int64_t>(std::pow(10.0, std::min<size_t>(f.DenPh.size(), 4))) - 1;
    double best = 2;
    for (int64_t d = 1; d <= maxDen; ++d) {
        const int64_t n = static_cast<int64_t>(std::llround(frac * static_cast<double>(d)));
        const double err = std::fabs(frac - static_cast<double>(n) / static_cast<double>(d));
        if (err < best - 1e-12) best = err, num = n, den = d;
    }
}

// Digits padded to their placeholders ("0" zeros, "?" blanks), on the left or the right.
std::u16string PadToPlaceholders(const std::vector<Tok>& toks, const std::u16string& digits,
                                 const std::vector<size_t>& ph, bool right) {
    std::u16string t = digits;
    for (size_t i = digits.size(); i < ph.size(); ++i) {
        const char16_t c = toks[ph[right ? i : ph.size() - 1 - i]].Ch;
        const std::u16string fill = c == u'0' ? u"0" : c == u'?' ? u" " : u"";
        t = right ? t + fill : fill + t;
    }
    return t;
}

// The format's tokens with the whole part, numerator and denominator in their places.
void PutFraction(const std::vector<Tok>& toks, const FractionLayout& f, double whole, int64_t num, int64_t den,
                 std::u16string& out) {
    const bool mixed = f.Mixed();
    const bool noFraction = mixed && num == 0;
    std::u16string intText;
    if (mixed) {
        intText = whole > 0 || noFraction ? Ascii(std::to_string(static_cast<int64_t>(whole))) : std::u16string();
        intText = PadToPlaceholders(toks, intText, f.IntPh, false);
    }
    for (size_t i = 0; i < toks.size(); ++i) {
        const Tok& t = toks[i];
        if (mixed && i == f.IntPh.front()) out += intText;
        if (t.K == kDigit && i < f.NumFirst) continue;
        if (i == f.NumFirst) {
            // A whole number shows blanks where its fraction would stand.
            std::u16string n = noFraction ? std::u16string() : Ascii(std::to_string(num));
            std::u16string nt = PadToPlaceholders(toks, n, f.NumPh, false);
            if (noFraction)
                for (auto& c : nt) c = u' ';
            out += nt;
            i = f.Slash - 1;
            continue;
        }
        if (i == f.Slash) {
            if (noFraction) {
                out += u' ';
                if (f.Fixed == 0) {
                    for (size_t j = 0; j < f.DenPh.size(); ++j) out += u' ';
                    i = f.End - 1;
                } else {
                    out += f.AfterFixed;
                }
                continue;
            }
            out += u'/';
            if (f.Fixed > 0) {
                out += Ascii(std::to_string(f.Fixed)) + f.AfterFixed;
            } else {
                out += PadToPlaceholders(toks, Ascii(std::to_string(den)), f.DenPh, true);
                i = f.End - 1;
            }
            continue;
        }
        if (t.K == kLit) out += t.Text;
    }
}

// Fraction formats ("?/8", "# ?/?", "# ??/??"): false when the section is none.
bool RenderFraction(const Section& sec, double x, bool sign, std::u16string& out) {
    FractionLayout f;
    if (!FractionLayoutOf(sec.Toks, f)) return false;
    const bool mixed = f.Mixed();
    const double v = std::fabs(x);
    double whole = mixed ? std::floor(v) : 0;
    const double frac = v - whole;
    // Past what a 64-bit numerator holds there is no fraction left to show: the plain number renderer
    // takes it.
    const double denMax =
        f.Fixed > 0 ? static_cast<double>(f.Fixed) : std::pow(10.0, std::min<size_t>(f.DenPh.size(), 4));
    if (!(v * denMax < 9e18)) return false;
    int64_t num = 0, den = 1;
    NearestFraction(frac, f, num, den);
    if (mixed && num == den) whole += 1, num = 0;
    if (!mixed) num += static_cast<int64_t>(whole) * den;
    if (sign && x < 0 && (whole > 0 || num > 0)) out += u'-';
    PutFraction(sec.Toks, f, whole, num, den, out);
    return true;
}

// Where the digits of a number format stand, and what its commas and percent signs do.
struct NumberLayout {
    std::vector<size_t> IntPh, FracPh, ExpPh; // placeholder positions
    size_t ExpAt = SIZE_MAX;
    bool Grouping = false;
    int ScaleCommas = 0, Percents = 0;
};

NumberLayout Layout(const std::vector<Tok>& toks) {
    NumberLayout l;
    int region = 0; // 0 integer, 1 fraction, 2 exponent
    for (size_t i = 0; i < toks.size(); ++i) {
        const Tok& t = toks[i];
        if (t.K == kDigit) {
            (region == 0 ? l.IntPh : region == 1 ? l.FracPh : l.ExpPh).push_back(i);
        } else if (t.K == kPoint && region == 0) {
            region = 1;
        } else if (t.K == kExp && region < 2) {
            region = 2;
            l.ExpAt = i;
        } else if (t.K == kPercent) {
            ++l.Percents;
        }
    }
    // Commas: between integer digits they group, right after the last digit they scale.
    for (size_t i = 0; i < toks.size(); ++i) {
        if (toks[i].K != kComma) continue;
        bool digitBefore = false, digitAfter = false, inInteger = true;
        for (size_t j = 0; j < i; ++j) {
            digitBefore |= toks[j].K == kDigit;
            inInteger &= toks[j].K != kPoint && toks[j].K != kExp;
        }
        for (size_t j = i + 1; j < toks.size() && toks[j].K != kExp; ++j) digitAfter |= toks[j].K == kDigit;
        if (digitBefore && !digitAfter) ++l.ScaleCommas;
        else if (digitBefore && digitAfter && inInteger) l.Grouping = true;
    }
    return l;
}

// The integer and fraction digits of v rounded for the layout, with the exponent of a
// scientific layout (0 otherwise).
void NumberDigits(const NumberLayout& l, const std::vector<Tok>& toks, double v, std::string& ip, std::string& fp,
                  int& exponent) {
    // v / 10^e in two steps, so that neither power leaves the double range.
    auto shift = [](double a, int e) {
        const int half = e / 2;
        return a / std::pow(10.0, half) / std::pow(10.0, e - half);
    };
    const int nFrac = static_cast<int>(l.FracPh.size());
    exponent = 0;
    if (l.ExpAt != SIZE_MAX) {
        const int nInt = std::max<int>(1, static_cast<int>(l.IntPh.size()));
        // "##0.0E+0": an engineering exponent, a multiple of the integer placeholders.
        const bool engineering = l.IntPh.size() > 1 && toks[l.IntPh.front()].Ch == u'#';
        if (v != 0) {
            const int mag = static_cast<int>(std::floor(std::log10(v)));
            exponent =
                engineering ? static_cast<int>(std::floor(static_cast<double>(mag) / nInt)) * nInt : mag - (nInt - 1);
            FormaterRoundDecimal(shift(v, exponent), nFrac, ip, fp);
            if (ip.size() > static_cast<size_t>(nInt)) {
                exponent += engineering ? nInt : 1;
                FormaterRoundDecimal(shift(v, exponent), nFrac, ip, fp);
            }
        } else {
            FormaterRoundDecimal(0, nFrac, ip, fp);
        }
    } else {
        FormaterRoundDecimal(v, nFrac, ip, fp);
    }
}

std::u16string RenderNumber(const Section& sec, double x, bool sign) {
    if (std::u16string f; RenderFraction(sec, x, sign, f)) return f;
    const auto& toks = sec.Toks;
    const NumberLayout l = Layout(toks);
    const std::vector<size_t>& intPh = l.IntPh;
    const std::vector<size_t>& fracPh = l.FracPh;
    const std::vector<size_t>& expPh = l.ExpPh;
    const size_t expAt = l.ExpAt;
    const bool grouping = l.Grouping;
    const int scaleCommas = l.ScaleCommas, percents = l.Percents;
    double v = std::fabs(x);
    for (int i = 0; i < percents; ++i) v *= 100;
    for (int i = 0; i < scaleCommas; ++i) v /= 1000;
    if (!std::isfinite(v)) return GeneralNumberText(x);
    std::string ip, fp;
    int exponent = 0;
    NumberDigits(l, toks, v, ip, fp, exponent);
    const bool zero = ip.empty() && fp.find_first_not_of('0') == std::string::npos;
    // Integer placeholders take digits from the right; the leftmost takes what is left over.
    std::vector<std::u16string> intText(intPh.size());
    {
        size_t j = ip.size();
        for (size_t k = intPh.size(); k-- > 0;) {
            const char16_t ph = toks[intPh[k]].Ch;
            if (j > 0) intText[k] = std::u16string(1, static_cast<char16_t>(ip[--j]));
            else intText[k] = ph == u'0' ? u"0" : ph == u'?' ? u" " : u"";
        }
        if (j > 0 && !intText.empty()) intText[0] = Ascii(ip.substr(0, j)) + intText[0];
    }
    bool interleaved = false;
    if (intPh.size() > 1)
        for (size_t i = intPh.front(); i < intPh.back(); ++i) interleaved |= toks[i].K == kLit;
    // Trailing fraction zeros vanish under "#" and become blanks under "?".
    std::vector<std::u16string> fracText(fracPh.size());
    {
        const size_t lastNonZero = fp.find_last_not_of('0');
        for (size_t k = 0; k < fracPh.size(); ++k) {
            const char16_t ph = toks[fracPh[k]].Ch;
            if (lastNonZero != std::string::npos && k <= lastNonZero)
                fracText[k] = std::u16string(1, static_cast<char16_t>(fp[k]));
            else fracText[k] = ph == u'0' ? u"0" : ph == u'?' ? u" " : u"";
        }
    }
    std::u16string expText;
    if (expAt != SIZE_MAX) {
        std::u16string digits = Ascii(std::to_string(std::abs(exponent)));
        while (digits.size() < expPh.size()) digits.insert(digits.begin(), u'0');
        expText = (exponent < 0 ? u"-" : toks[expAt].Ch == u'+' ? u"+" : u"") + digits;
    }
    std::u16string out;
    if (sign && x < 0 && !zero) out += u'-';
    size_t intK = 0, fracK = 0;
    bool expDone = false;
    for (size_t i = 0; i < toks.size(); ++i) {
        const Tok& t = toks[i];
        switch (t.K) {
        case kLit:
        case kPercent: out += t.Text; break;
        case kDigit:
            if (intK < intPh.size() && intPh[intK] == i) {
                if (!interleaved) {
                    if (intK == 0) {
                        std::u16string all;
                        for (const auto& s : intText) all += s;
                        out += grouping ? Group(all) : all;
                    }
                } else {
                    out += intText[intK];
                }
                ++intK;
            } else if (fracK < fracPh.size() && fracPh[fracK] == i) {
                out += fracText[fracK++];
            } else if (!expDone) {
                out += expText;
                expDone = true;
            }
            break;
        case kPoint: out += u'.'; break;
        case kExp:
            out += u'E';
            if (expPh.empty()) out += expText, expDone = true;
            break;
        case kGeneral: out += FloatToStrSep(u'.', v); break;
        default: break;
        }
    }
    return out;
}

const char* const MonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                  "July",    "August",   "September", "October", "November", "December"};
const char* const DayNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

std::u16string Pad(int64_t v, int width) {
    std::u16string s = Ascii(std::to_string(v));
    while (static_cast<int>(s.size()) < width) s.insert(s.begin(), u'0');
    return s;
}

// Chinese month names ("mmmm" 一月, "mmmmm" 一); "mmm" is the month number and 月.
std::u16string ChineseMonth(int m, int count) {
    static const char16_t* const names[] = {u"一月", u"二月", u"三月", u"四月", u"五月",   u"六月",
                                            u"七月", u"八月", u"九月", u"十月", u"十一月", u"十二月"};
    if (count == 3) return Ascii(std::to_string(m)) + u"月";
    const std::u16string n = names[m - 1];
    return count == 5 ? n.substr(0, 1) : n;
}

// x: a serial of the date system (1904: 0 is 1 January 1904).
bool RenderDate(const Section& sec, double x, bool date1904, std::u16string& out) {
    // Days before the system's first day run on backwards (-1 is 30 Dec 1899, in a 1904 workbook
    // 31 Dec 1903), down to 1 Jan of the year 1.
    if (!(CalendarSerial(x, date1904) >= FirstDateSerial()) || CalendarSerial(x, date1904) > 2958465.99999)
        return false;
    int fracDigits = 0;
    for (const Tok& t : sec.Toks)
        if (t.K == kFracSec) fracDigits = std::max(fracDigits, t.Count);
    const double unit = std::pow(10.0, fracDigits);
    // Rounded to the shown fraction of a second.
    // Cut to the shown precision, as clocks do; noise of the binary fraction rounds.
    const double exact = x * 86400.0 * unit;
    const double near = std::round(exact);
    // Shown fractions of a second round.
    // Elapsed time ([h]:mm:ss) rounds to the shown second.
    const double ticks =
        fracDigits > 0 || sec.Has(kElapsed) || std::fabs(exact - near) < 1e-3 ? near : std::floor(exact);
    const double days = std::floor(ticks / (86400.0 * unit));
    const double rest = ticks - days * 86400.0 * unit;
    const int64_t secs = static_cast<int64_t>(rest / unit);
    const int64_t frac = static_cast<int64_t>(rest - static_cast<double>(secs) * unit);
    const int hour = static_cast<int>(secs / 3600), minute = static_cast<int>(secs / 60 % 60),
              second = static_cast<int>(secs % 60);
    // The calendar counts in 1900 serials; elapsed time in the value's own days.
    const double calendarDays = CalendarSerial(days, date1904);
    int y = 1900, m = 1, d = 0;
    if (!DateFromSerial(calendarDays, y, m, d)) return false;
    // Weekdays count on from serial 0, a Saturday: through the 1900 calendar's 29 February, or
    // by real days in the 1904 system.
    const int64_t serialDay = static_cast<int64_t>(date1904 ? days + 1462 : calendarDays);
    const int weekday = static_cast<int>((((serialDay % 7) + 7) % 7 + 6) % 7); // 0 Sunday
    const bool ampm = sec.Has(kAmPm);
    const double totalSeconds = days * 86400.0 + static_cast<double>(secs);
    for (const Tok& t : sec.Toks) {
        switch (t.K) {
        case kLit: out += t.Text; break;
        case kPercent: out += u'%'; break;
        case kPoint: out += u'.'; break;
        case kComma: out += u','; break;
        case kDigit: out += t.Ch == u'0' ? u"0" : u""; break;
        case kFracSec: out += u'.', out += Pad(frac, fracDigits).substr(0, static_cast<size_t>(t.Count)); break;
        case kElapsed: {
            const double n = t.Ch == u'h'   ? std::floor(totalSeconds / 3600)
                             : t.Ch == u'm' ? std::floor(totalSeconds / 60)
                                            : totalSeconds;
            out += Pad(static_cast<int64_t>(n), t.Count);
            break;
        }
        case kAmPm: {
            const bool pm = hour >= 12;
            if (t.Text.size() == 5) out += pm ? u"PM" : u"AM";
            else out += pm ? (t.Text[2] == u'p' ? u"p" : u"P") : (t.Text[0] == u'a' ? u"a" : u"A");
            break;
        }
        case kDate: {
            switch (t.Ch) {
            case u'y': out += t.Count <= 2 ? Pad(y % 100, 2) : Pad(y, 4); break;
            case u'a': {
                // Chinese weekday names: "aaaa" 星期一, "aaa" 一.
                static const char16_t* const days[] = {u"日", u"一", u"二", u"三", u"四", u"五", u"六"};
                if (t.Count >= 4) out += u"星期";
                out += days[weekday];
                break;
            }
            case u'd':
                if (t.Count <= 2) out += Pad(d, t.Count);
                else if (sec.Chinese) {
                    static const char16_t* const days[] = {u"日", u"一", u"二", u"三", u"四", u"五", u"六"};
                    if (t.Count >= 4) out += u"星期";
                    out += days[weekday];
                } else {
                    std::string n = DayNames[weekday];
                    out += Ascii(t.Count == 3 ? n.substr(0, 3) : n);
                }
                break;
            case u'h': {
                int h = hour;
                if (ampm) h = h % 12 == 0 ? 12 : h % 12;
                out += Pad(h, std::min(t.Count, 2));
                break;
            }
            case u's': out += Pad(second, std::min(t.Count, 2)); break;
            default: // m
                if (t.Minute) out += Pad(minute, std::min(t.Count, 2));
                else if (t.Count <= 2) out += Pad(m, t.Count);
                else if (sec.Chinese) out += ChineseMonth(m, t.Count);
                else {
                    std::string n = MonthNames[m - 1];
                    out += Ascii(t.Count == 3 ? n.substr(0, 3) : t.Count == 5 ? n.substr(0, 1) : n);
                }
            }
            break;
        }
        default: break;
        }
    }
    return true;
}

std::u16string Html(std::u16string_view s) {
    std::u16string o;
    for (size_t i = 0; i < s.size(); ++i) {
        switch (s[i]) {
        case u'&': o += u"&amp;"; break;
        case u'<': o += u"&lt;"; break;
        case u'>': o += u"&gt;"; break;
        case u'"': o += u"&quot;"; break;
        case u'\r':
            if (i + 1 < s.size() && s[i + 1] == u'\n') ++i;
            o += u"<br>";
            break;
        case u'\n': o += u"<br>"; break;
        default: o += s[i];
        }
    }
    return o;
}

bool ConditionHolds(const Section& s, double x) {
    const double c = s.CondValue;
    switch (s.CondOp) {
    case u'<': return s.CondOp2 == u'=' ? x <= c : s.CondOp2 == u'>' ? x != c : x < c;
    case u'>': return s.CondOp2 == u'=' ? x >= c : x > c;
    default: return x == c;
    }
}

// True when no number from zero up meets the section's condition.
bool OnlyNegatives(const Section& s) {
    const double c = s.CondValue;
    switch (s.CondOp) {
    case u'<': return s.CondOp2 == u'=' ? c < 0 : s.CondOp2 == u'>' ? false : c <= 0;
    case u'>': return false;
    default: return c < 0;
    }
}

std::u16string GeneralText(const XLSCalcValue& v) {
    if (const double* d = std::get_if<double>(&v)) return GeneralNumberText(*d);
    if (const int64_t* i = std::get_if<int64_t>(&v)) return GeneralNumberText(static_cast<double>(*i));
    if (const std::u16string* s = std::get_if<std::u16string>(&v)) return *s;
    if (const bool* b = std::get_if<bool>(&v)) return *b ? u"TRUE" : u"FALSE";
    if (const XLSCalcError* e = std::get_if<XLSCalcError>(&v)) return CalcErrorText(e->Code);
    return {};
}

bool IsGeneral(std::u16string_view f) {
    return f.empty() || f == u"@" || (f.size() == 7 && StartsWithNoCase(f, 0, u"General"));
}

} // namespace

std::u16string GeneralNumberText(double x) { return FloatToStrSep(u'.', x); }

bool TXLSFormater::FormatNumber(double x, std::u16string_view format, std::u16string& out,
                                std::u16string* color) const {
    if (!std::isfinite(x)) {
        out = GeneralNumberText(x);
        return false;
    }
    std::vector<std::u16string> parts = SplitSections(format);
    std::vector<Section> secs;
    for (const auto& p : parts) secs.push_back(Parse(p, FOption));
    const Section* chosen = nullptr;
    bool sign = true;
    bool conditions = false;
    for (const auto& s : secs) conditions |= s.HasCondition;
    // Two sections whose second holds "@" are "number; text": negatives use the first, signed.
    const bool numberAndText = secs.size() == 2 && secs[1].Has(kAt);
    if (conditions) {
        for (size_t i = 0; i < secs.size() && i < 3 && !chosen; ++i) {
            if (secs[i].HasCondition ? ConditionHolds(secs[i], x) : true) chosen = &secs[i];
            // A second section without a condition serves negatives first, as the usual layout.
        }
        if (!chosen) chosen = &secs[0];
        // The second section shows negatives without their sign, whatever its condition
        // ([>=0]0;[<=0]0 shows -5 as 5); a third one without a condition too.
        if (chosen != &secs[0] && (chosen == &secs[1] || !chosen->HasCondition) && x < 0) sign = false;
        // A condition that admits negatives alone ("[<0]") stands for their sign; one that
        // admits other numbers too ("[<1000]") leaves the minus to the number.
        if (chosen->HasCondition && x < 0 && OnlyNegatives(*chosen)) sign = false;
    } else if (x < 0 && secs.size() >= 2 && !numberAndText) {
        chosen = &secs[1];
        sign = false;
    } else if (x == 0 && secs.size() >= 3) {
        chosen = &secs[2];
    } else {
        chosen = &secs[0];
    }
    if (color) *color = chosen->Color;
    // A section of text alone ("zero") renders its text; "@" sections render the general form.
    if (chosen->IsDate()) {
        // Elapsed time below zero is the time before, with a minus sign ("-6:00").
        const bool before = x < 0 && chosen->Has(kElapsed);
        std::u16string d;
        if (!RenderDate(*chosen, before ? -x : x, FDate1904, d)) {
            out = GeneralNumberText(x);
            return false;
        }
        out = before && sign ? u"-" + d : d;
        return true;
    }
    bool digits = false;
    for (const Tok& t : chosen->Toks) digits |= t.K == kDigit || t.K == kGeneral;
    if (!digits && chosen->Has(kAt)) {
        // A text-only section ("@\"元\"") is for texts: a number shows in the General format,
        // signed when conditions led to it ([>=1000]0;@ shows -5 as -5).
        out = GeneralNumberText(sign || conditions ? x : std::fabs(x));
        return true;
    }
    out = RenderNumber(*chosen, x, sign);
    return true;
}

std::u16string TXLSFormater::FormatVariant(const XLSCalcValue& value, std::u16string_view format, bool html) const {
    std::u16string color;
    const std::u16string text = FormatValue(value, format, color);
    if (!html) return text;
    std::u16string h = Html(text);
    if (h.empty()) h = u"&nbsp;";
    if (!color.empty()) h = u"<font color=\"" + color + u"\">" + h + u"</font>";
    return h;
}

std::u16string TXLSFormater::FormatValue(const XLSCalcValue& value, std::u16string_view format,
                                         std::u16string& color) const {
    std::u16string text;
    color.clear();
    const bool number = std::holds_alternative<double>(value) || std::holds_alternative<int64_t>(value);
    if (number && !IsGeneral(format)) {
        const double x = std::holds_alternative<double>(value) ? std::get<double>(value)
                                                               : static_cast<double>(std::get<int64_t>(value));
        FormatNumber(x, format, text, &color);
    } else if (const std::u16string* s = std::get_if<std::u16string>(&value); s && !IsGeneral(format)) {
        // Text goes through the fourth section, or an "@" in the only section.
        std::vector<std::u16string> parts = SplitSections(format);
        const Section sec = Parse(parts.size() >= 4 ? parts[3] : parts[0], FOption);
        if (parts.size() >= 4 || (parts.size() == 1 && sec.Has(kAt))) {
            for (const Tok& t : sec.Toks) text += t.K == kAt ? *s : t.K == kLit ? t.Text : u"";
            color = sec.Color;
        } else {
            text = *s;
        }
    } else {
        text = GeneralText(value);
    }
    return text;
}

std::u16string TranslateDateCodes(std::u16string_view format) {
    static const char16_t from[] = u"дМгчмс";
    static const char16_t to[] = u"DMYhms";
    std::u16string out;
    bool quote = false;
    for (char16_t c : format) {
        if (c == u'"') quote = !quote;
        if (!quote) {
            bool done = false;
            for (int i = 0; i < 6 && !done; ++i)
                if (c == from[i]) c = to[i], done = true;
            for (int i = 0; i < 6 && !done; ++i)
                if (UpperChar(c) == UpperChar(from[i])) c = to[i], done = true;
        }
        out += c;
    }
    return out;
}

} // namespace qm::xls
