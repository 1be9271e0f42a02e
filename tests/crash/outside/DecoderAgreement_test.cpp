// The decoder against objdump, instruction by instruction: same length and the same text once
// both are brought to one spelling (size keywords, number forms, prefix words, jump targets).
#include "Outside.h"
#include "crash/core/CodeHook.h"
#include "crash/core/DisAsm.h"
#include "tests/common/TempDir.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <link.h>
#include <map>
#include <random>
#include <sstream>
#include <vector>

using namespace qm::crash;
using crashtest::Shell;

namespace {

// One objdump row: where the instruction starts in the raw binary, how many bytes objdump gave it
// (counted from its hex pairs), and the text after the byte column, which is empty when the row
// has no second tab.
struct Line {
    uint64_t offset;
    int length;
    std::string text;
};

// The whole file as bytes. A file that cannot be opened yields an empty string, and compare then
// skips every row because each offset is at or past the end.
std::string readFile(const std::string& f) {
    std::ifstream in(f, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Disassembles the raw bytes in Intel syntax for the given mode, with room for 16 bytes per row so
// an instruction of up to 15 bytes stays on a single row, and keeps only the rows that start with
// an address.
std::vector<Line> objdumpLines(const std::string& bin, bool is64) {
    std::string out = Shell(std::string("objdump -D -b binary -M intel --insn-width=16 -m ") +
                            (is64 ? "i386:x86-64" : "i386") + " '" + bin + "'");
    std::vector<Line> lines;
    std::istringstream in(out);
    std::string l;
    while (std::getline(in, l)) {
        // "   1a:\t55 89 e5 \tpush   ebp"
        size_t colon = l.find(":\t");
        // Headers and blank lines have no ":\t" and are dropped here.
        if (colon == std::string::npos) continue;
        std::string addr = l.substr(0, colon);
        addr.erase(0, addr.find_first_not_of(' '));
        // Any other row whose text before ":\t" is not a bare hex number is not an instruction
        // row.
        if (addr.empty() || !std::all_of(addr.begin(), addr.end(), ::isxdigit)) continue;
        size_t tab2 = l.find('\t', colon + 2);
        // The byte column runs from after ":\t" to the next tab, or to the end of the row when
        // there is no further tab.
        std::string bytes = l.substr(colon + 2, tab2 == std::string::npos ? std::string::npos : tab2 - colon - 2);
        int n = 0;
        // Counts pairs of adjacent hex digits and steps over the second digit of each pair, so "55
        // 89 e5 " gives 3.
        for (size_t i = 0; i + 1 < bytes.size(); ++i)
            if (isxdigit(static_cast<unsigned char>(bytes[i])) && isxdigit(static_cast<unsigned char>(bytes[i + 1]))) {
                ++n;
                ++i;
            }
        lines.push_back({std::stoull(addr, nullptr, 16), n, tab2 == std::string::npos ? "" : l.substr(tab2 + 1)});
    }
    return lines;
}

// The cast to unsigned char keeps bytes above 0x7f from reaching isxdigit as negative values.
bool isHex(char c) { return isxdigit(static_cast<unsigned char>(c)) != 0; }

// Lower-case hex with no leading zeros, so 0x0040 and $40 both come out as "0x40", and zero as
// "0x0". Twenty-four characters hold "0x", 16 digits and the terminator.
std::string canonNumber(uint64_t v) {
    char b[24];
    std::snprintf(b, sizeof b, "0x%llx", static_cast<unsigned long long>(v));
    return b;
}

// Replaces every occurrence, including ones inside longer words. The search resumes after the
// inserted text, so a replacement that contains `from` is not replaced again.
std::string replaceWord(std::string s, const std::string& from, const std::string& to) {
    size_t p = 0;
    while ((p = s.find(from, p)) != std::string::npos) {
        s.replace(p, from.size(), to);
        p += to.size();
    }
    return s;
}

// Lower case; the outside decoder's comments ("# 0x...", "<symbol>") and our markers ("^") dropped.
std::string plainText(std::string t, bool ours) {
    // For objdump the "#" comment is cut only when a "0x" follows it, and everything from " <" on
    // is cut. For our text each '^' is removed together with the character right after it.
    for (auto& c : t) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    if (!ours) {
        size_t h = t.find(" #");
        if (h == std::string::npos) h = t.find("#");
        if (h != std::string::npos && t.find("0x", h) != std::string::npos) t.resize(h);
        size_t lt = t.find(" <");
        if (lt != std::string::npos) t.resize(lt);
        return t;
    }
    std::string u;
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i] == '^') {
            ++i;
            continue;
        }
        u += t[i];
    }
    return u;
}

// The prefixes that count (lock, rep, repne), the mnemonic and the operands without blanks.
void splitInstruction(const std::string& t, std::vector<std::string>& prefixes, std::string& mnemonic,
                      std::string& ops) {
    std::vector<std::string> words;
    {
        std::istringstream in(t);
        std::string w;
        while (in >> w) words.push_back(w);
    }
    static const char* const dropWords[] = {"data16", "data32", "addr16", "addr32", "cs",      "ds",
                                            "es",     "ss",     "fs",     "gs",     "notrack", "bnd",
                                            "rex",    "rex.w",  "rex.b",  "rex.x",  "rex.r"};
    size_t k = 0;
    // Leading words are consumed only while another word follows them, except that a trailing
    // "rex…" word is consumed as well, so a row holding only "rex.w" ends with an empty mnemonic.
    for (; k + 1 < words.size() || (k < words.size() && words[k].rfind("rex", 0) == 0); ++k) {
        const std::string& w = words[k];
        bool drop =
            std::find(std::begin(dropWords), std::end(dropWords), w) != std::end(dropWords) || w.rfind("rex.", 0) == 0;
        if (drop) continue;
        if (w == "lock" || w == "rep" || w == "repz" || w == "repe" || w == "repnz" || w == "repne") {
            // repz and repe are both counted as "rep", and repnz as "repne", so either side's
            // spelling of the same prefix compares equal.
            prefixes.push_back(w == "repz" || w == "repe" ? "rep" : w == "repnz" ? "repne" : w);
            continue;
        }
        break;
    }
    mnemonic = k < words.size() ? words[k] : "";
    // The operands are joined without their blanks, so "eax, 0x1" becomes "eax,0x1". Later steps
    // therefore match forms such as "dwordptr".
    for (size_t i = k + 1; i < words.size(); ++i) ops += words[i];
    size_t comma = mnemonic.find(",p");
    // A hint suffix such as ",pt" on a jump mnemonic is cut.
    if (comma != std::string::npos) mnemonic.resize(comma);
    // String instructions with explicit operands become the size-suffixed form.
    static const char* const strOps[] = {"movs", "cmps", "stos", "lods", "scas", "ins", "outs"};
    if (std::find(std::begin(strOps), std::end(strOps), mnemonic) != std::end(strOps) && !ops.empty()) {
        // "qword" and "dword" are tested before "word" because "word" is a substring of both. With
        // no size keyword the suffix is 'b', so "movs byte ptr es:[edi],byte ptr ds:[esi]" becomes
        // "movsb" with no operands.
        char suffix = ops.find("qword") != std::string::npos   ? 'q'
                      : ops.find("dword") != std::string::npos ? 'd'
                      : ops.find("word") != std::string::npos  ? 'w'
                                                               : 'b';
        mnemonic += suffix;
        ops.clear();
    }
    // xlat is compared by its mnemonic alone.
    if (mnemonic == "xlat") ops.clear();
}

// The outside decoder's operand spellings that differ from ours.
std::string outsideOperands(const std::string& ops) {
    // Control, debug and test registers: "cr0" is our "c0" (only as a whole operand).
    std::string r;
    for (size_t i = 0; i < ops.size(); ++i) {
        bool start = i == 0 || ops[i - 1] == ',';
        // At the start of an operand, "cr", "db" or "tr" followed by a digit loses its second
        // letter: "cr0" becomes "c0" and "db7" becomes "d7".
        if (start && i + 2 < ops.size() && isdigit(static_cast<unsigned char>(ops[i + 2])) &&
            (ops.compare(i, 2, "cr") == 0 || ops.compare(i, 2, "db") == 0 || ops.compare(i, 2, "tr") == 0)) {
            r += ops[i];
            ++i;
            continue;
        }
        r += ops[i];
    }
    // "fs:0x28" (an absolute address without brackets) is "fs:[0x28]".
    std::string o;
    for (size_t i = 0; i < r.size(); ++i) {
        // Applies only when the character before ':' is 's', as in a segment register, and "0x"
        // follows the colon. The hex run is then wrapped in brackets.
        if (r[i] == ':' && i + 2 < r.size() && r[i + 1] == '0' && r[i + 2] == 'x' && i >= 2 && r[i - 1] == 's') {
            size_t e = i + 3;
            while (e < r.size() && isHex(r[e])) ++e;
            o += ":[" + r.substr(i + 1, e - i - 1) + "]";
            i = e - 1;
            continue;
        }
        o += r[i];
    }
    // "mov eax,0x1000" with an absolute moffs in 32-bit mode: objdump writes "ds:0x1000".
    return o;
}

// Numbers: "$hex" (ours) and "0xhex" become 0x + lowercase without leading zeros; a
// displacement of 2^63 or more after "+" inside brackets is negative.
std::string canonNumbers(const std::string& ops, bool is64) {
    std::string o;
    int depth = 0;
    // depth counts open brackets, so the sign rewriting below touches only displacements inside a
    // memory operand.
    for (size_t i = 0; i < ops.size(); ++i) {
        char c = ops[i];
        if (c == '[') ++depth;
        if (c == ']') --depth;
        bool dollar = c == '$';
        bool zx = c == '0' && i + 1 < ops.size() && ops[i + 1] == 'x' &&
                  (i == 0 || !isalnum(static_cast<unsigned char>(ops[i - 1])));
        if (dollar || zx) {
            size_t s = i + (dollar ? 1 : 2), e = s;
            while (e < ops.size() && isHex(ops[e])) ++e;
            // A "$" or "0x" with no digits after it reads as 0.
            uint64_t v = e > s ? std::stoull(ops.substr(s, e - s), nullptr, 16) : 0;
            // In 64-bit form "[rax+0xfffffffffffffff8]" becomes "[rax-0x8]". The two's complement
            // gives the magnitude.
            if (depth > 0 && !o.empty() && o.back() == '+' && v >= (1ull << 63)) {
                o.back() = '-';
                v = ~v + 1;
            }
            // The same rewrite for 32-bit displacements: "[ebp+0xfffffff8]" becomes "[ebp-0x8]".
            // It is skipped when the '+' comes straight after '['.
            if (depth > 0 && !o.empty() && o.back() == '+' && !is64 && v >= 0x80000000ull && v <= 0xFFFFFFFFull &&
                o.size() >= 2 && o[o.size() - 2] != '[') {
                o.back() = '-';
                v = 0x100000000ull - v;
            }
            o += canonNumber(v);
            i = e - 1;
            continue;
        }
        o += c;
    }
    return o;
}

// One spelling for both sides.
std::string normalise(std::string t, bool ours, uint64_t offset, int length, bool is64) {
    std::vector<std::string> prefixes;
    std::string mnemonic, ops;
    splitInstruction(plainText(std::move(t), ours), prefixes, mnemonic, ops);
    // With the blanks gone the size keywords are glued to "ptr". The longer names come first,
    // because stripping "wordptr" from "xmmwordptr" first would leave a stray "xmm".
    for (const char* p : {"xmmwordptr", "ymmwordptr", "zmmwordptr", "tbyteptr", "fwordptr", "qwordptr", "dwordptr",
                          "mmwordptr", "owordptr", "wordptr", "byteptr"})
        ops = replaceWord(ops, p, "");
    ops = replaceWord(ops, "st(0)", "st");
    // The eiz/riz pseudo-index is dropped whatever its scale.
    for (const char* r : {"+eiz*1", "+eiz*2", "+eiz*4", "+eiz*8", "+riz*1", "+riz*2", "+riz*4", "+riz*8"})
        ops = replaceWord(ops, r, "");
    // A scale of 1 is dropped in each position it can take: "[eax+ebx*1]" becomes "[eax+ebx]".
    ops = replaceWord(ops, "*1]", "]");
    ops = replaceWord(ops, "*1+", "+");
    ops = replaceWord(ops, "*1-", "-");
    if (!ours) ops = outsideOperands(ops);
    // "ds:" is removed everywhere before the numbers are rewritten, so "ds:0x1000" from objdump
    // becomes "0x1000".
    ops = canonNumbers(replaceWord(ops, "ds:", ""), is64);
    // Our relative targets become absolute.
    bool branch = mnemonic[0] == 'j' || mnemonic == "call" || mnemonic.rfind("loop", 0) == 0 || mnemonic == "xbegin";
    // By now our "+$1a" reads "+0x1a", so the digits start at index 3. Operands holding a bracket
    // are memory operands and are left alone.
    if (ours && branch && !ops.empty() && (ops[0] == '+' || ops[0] == '-') && ops.find('[') == std::string::npos) {
        int64_t d = static_cast<int64_t>(std::stoull(ops.substr(3), nullptr, 16));
        if (ops[0] == '-') d = -d;
        // The target is counted from the end of the instruction. For example, at offset 0x10,
        // length 2 and "+0x1a", the target is 0x10 + 2 + 0x1a = 0x2c.
        uint64_t target = offset + static_cast<uint64_t>(length) + static_cast<uint64_t>(d);
        // In 32-bit mode the target wraps modulo 2^32, as objdump prints it.
        if (!is64) target &= 0xFFFFFFFFull;
        ops = canonNumber(target);
    }
    std::string r;
    for (const auto& p : prefixes) r += p + " ";
    r += mnemonic;
    if (!ops.empty()) r += " " + ops;
    // Every way of saying "not decodable" collapses to "(bad)", so both sides agree on undecodable
    // bytes whatever the wording.
    if (r.rfind("(bad)", 0) == 0 || r == "???" || r.rfind(".byte", 0) == 0) r = "(bad)";
    return r;
}

// classes counts disagreements under a key made of the mode, the kind of disagreement and the
// first word of objdump's text. examples keeps the first disagreement seen for each key.
struct Tally {
    long total = 0, agreed = 0;
    std::map<std::string, long> classes;
    std::map<std::string, std::string> examples;
};

// Each row is decoded on its own at objdump's offset, so objdump's boundaries drive both decoders
// and one disagreement does not shift the rows after it.
void compare(const std::string& bin, bool is64, Tally& tally) {
    std::string bytes = readFile(bin);
    auto lines = objdumpLines(bin, is64);
    TDisAsm d(is64 ? TDisAsm::Mode::Bits64 : TDisAsm::Mode::Bits32);
    for (const Line& l : lines) {
        // Rows that point past the end of the bytes are ignored.
        if (l.offset >= bytes.size()) continue;
        int size = 0;
        std::string text;
        d.Disassemble(reinterpret_cast<const uint8_t*>(bytes.data()) + l.offset, bytes.size() - l.offset, 0, size,
                      text);
        std::string a = normalise(l.text, false, l.offset, l.length, is64);
        // Our text is normalised with our own length, so a wrong length also moves the computed
        // branch target.
        std::string b = normalise(text, true, l.offset, size, is64);
        ++tally.total;
        // Agreement needs both the same length and the same normalised text.
        if (size == l.length && a == b) {
            ++tally.agreed;
            continue;
        }
        // The first word may be a prefix such as "lock" rather than the mnemonic.
        std::string mn = a.substr(0, a.find(' '));
        // This gives keys such as "64 length call" or "32 text mov".
        std::string cls = std::string(is64 ? "64 " : "32 ") + (size != l.length ? "length " : "text ") + mn;
        ++tally.classes[cls];
        if (!tally.examples.count(cls)) {
            char hex[64] = {};
            std::string h;
            // At most 15 bytes are shown, taken over objdump's length.
            for (int i = 0; i < l.length && i < 15; ++i) {
                std::snprintf(hex, sizeof hex, "%02x",
                              static_cast<unsigned char>(bytes[l.offset + static_cast<size_t>(i)]));
                h += hex;
            }
            tally.examples[cls] = h + " | objdump: " + a + " | ours(" + std::to_string(size) + "): " + b;
        }
    }
}

} // namespace

// The corpus is compiled with six 32-bit and six 64-bit flag sets, and the .text of each is
// compared. Eight runs of random bytes follow, and then a report by disagreement class.
TEST(DecoderOutside, AgreesWithObjdump) {
    REQUIRE_TOOL("objdump --version");
    // This checks that gcc can really build 32-bit objects, not merely that it exists.
    REQUIRE_TOOL("gcc -m32 -c -x c /dev/null -o /dev/null");
    qmtest::TempDir dir;
    std::string src = (qmtest::SourceDir() / "tests/crash/fixtures/decoder_corpus.c").string();
    struct Build {
        const char* flags;
        bool is64;
    };
    const Build builds[] = {{"-m32 -O0", false},
                            {"-m32 -O2", false},
                            {"-m32 -Os -fPIC", false},
                            {"-m32 -O3 -march=i686", false},
                            {"-m32 -O2 -msse2 -mfpmath=sse", false},
                            {"-m32 -O1 -fPIC -fomit-frame-pointer", false},
                            {"-O0", true},
                            {"-O2", true},
                            {"-Os -fPIC", true},
                            {"-O3", true},
                            {"-O1 -fno-omit-frame-pointer -fPIC", true},
                            {"-O2 -funroll-loops", true}};
    Tally corpus, random;
    int n = 0;
    for (const Build& b : builds) {
        std::string obj = (dir.path() / ("c" + std::to_string(n) + ".o")).string();
        std::string bin = (dir.path() / ("c" + std::to_string(n) + ".bin")).string();
        ++n;
        int rc = -1;
        Shell(std::string("gcc -c ") + b.flags + " -fno-asynchronous-unwind-tables '" + src + "' -o '" + obj +
                  "' 2>&1 && objcopy -O binary --only-section=.text '" + obj + "' '" + bin + "'",
              &rc);
        // The flags are printed with the failure to show which build broke.
        ASSERT_EQ(rc, 0) << b.flags;
        compare(bin, b.is64, corpus);
    }
    // A fixed seed makes the random bytes the same on every run.
    std::mt19937 rng(20261212);
    for (int run = 0; run < 8; ++run) {
        std::string bytes(512, '\0');
        for (auto& c : bytes) c = static_cast<char>(rng());
        std::string bin = (dir.path() / ("r" + std::to_string(run) + ".bin")).string();
        std::ofstream(bin, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Even-numbered runs are decoded as 32-bit and odd-numbered runs as 64-bit.
        compare(bin, run % 2 == 1, random);
    }
    Tally all = corpus;
    all.total += random.total;
    all.agreed += random.agreed;
    for (auto& [k, v] : random.classes) {
        // Random-byte classes are kept apart from compiled-code classes under the prefix "random
        // ".
        all.classes["random " + k] += v;
        all.examples["random " + k] = random.examples[k];
    }
    auto pct = [](const Tally& t) {
        return t.total ? 100.0 * static_cast<double>(t.agreed) / static_cast<double>(t.total) : 0.0;
    };
    std::printf("decoder agreement with objdump: %ld of %ld instructions (%.2f %%); compiled code %.2f %% of %ld, "
                "random bytes %.2f %% of %ld\n",
                all.agreed, all.total, pct(all), pct(corpus), corpus.total, pct(random), random.total);
    std::vector<std::pair<long, std::string>> sorted;
    for (auto& [k, v] : all.classes) sorted.emplace_back(v, k);
    // Reverse iteration sorts by count from most to least, with ties broken by class name, also in
    // descending order.
    std::sort(sorted.rbegin(), sorted.rend());
    for (auto& [v, k] : sorted) std::printf("  %5ld  %-40s e.g. %s\n", v, k.c_str(), all.examples[k].c_str());
    EXPECT_GE(pct(all), 99.5);
    // The corpus must add up to more than 5000 instructions, so a broken build cannot pass on only
    // a handful of rows.
    EXPECT_GT(corpus.total, 5000);
}

// A near call, jump or conditional jump with the operand-size prefix and no REX.W: one maker's
// processors ignore the prefix in 64-bit mode (rel32), the other's take a rel16 and objdump follows
// them. No compiler emits it; where objdump meets one it is reading data in the code.
static bool MakerDependentBranch(const uint8_t* p, size_t n) {
    // Legacy prefixes are skipped, at most 14 of them, and a 0x66 among them is noted.
    bool operandSize = false;
    size_t i = 0;
    for (; i < n && i < 14; ++i) {
        const uint8_t b = p[i];
        if (b == 0x66) operandSize = true;
        else if (b == 0x67 || b == 0xF2 || b == 0xF3 || b == 0xF0 || b == 0x2E || b == 0x36 || b == 0x3E || b == 0x26 ||
                 b == 0x64 || b == 0x65)
            continue;
        else break;
    }
    // A REX byte with W set (0x08) makes the operand size 64 whatever 0x66 says. For example, 66
    // 48 E9 is not counted, while 66 E9 is.
    if (i < n && (p[i] & 0xF0) == 0x40) {
        if (p[i] & 0x08) return false;
        ++i;
    }
    if (!operandSize || i >= n) return false;
    if (p[i] == 0xE8 || p[i] == 0xE9) return true;
    // E8 is a near call, E9 a near jump, and 0F 80–8F a conditional jump.
    return p[i] == 0x0F && i + 1 < n && (p[i + 1] & 0xF0) == 0x80;
}

// The hooking unit's length decoder measures every instruction of the program's own code and of
// the C library's as the outside decoder does. Lengths are the distances between the outside
// decoder's addresses, read as they come. Data in the code is left out: the lines it calls "(bad)",
// and the undefined-behaviour sanitizer's signature before an instrumented function (jmp +6, "v2",
// four bytes of data), after which both decoders meet again where our own decoding resumes.
TEST(DecoderOutside, HookLengthsAgreeWithObjdumpOnProgramAndLibc) {
    REQUIRE_TOOL("objdump --version");
    REQUIRE_TOOL("objcopy --version");
    std::string libc;
    // The loaded library whose path contains "/libc.so" is taken. Returning 0 keeps the iteration
    // going, so the last match wins.
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* out) {
            const std::string name = info->dlpi_name ? info->dlpi_name : "";
            if (name.find("/libc.so") != std::string::npos) *static_cast<std::string*>(out) = name;
            return 0;
        },
        &libc);
    ASSERT_FALSE(libc.empty());
    qmtest::TempDir dir;
    for (const std::string& module : {std::string(QM_CRASH_APP_FIXTURE), libc}) {
        SCOPED_TRACE(module);
        const std::string bin = (dir.path() / "text.bin").string();
        int rc = -1;
        Shell("objcopy -O binary --only-section=.text '" + module + "' '" + bin + "' 2>&1", &rc);
        ASSERT_EQ(rc, 0);
        const std::string text = readFile(bin);
        const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
        // Our decoder at a given offset, limited to the bytes left in the section.
        auto ours = [&](uint64_t at, CodeInstruction& ins) {
            return DecodeCodeInstruction(bytes + at, text.size() - at, ins);
        };
        // Only the addresses are used, since lengths come from the gaps between them. The C
        // library section is read as 64-bit code.
        FILE* out = popen(("objdump -D -b binary -m i386:x86-64 --no-show-raw-insn '" + bin + "'").c_str(), "r");
        ASSERT_NE(out, nullptr);
        long measured = 0, differ = 0;
        std::string examples;
        uint64_t previous = 0, resync = 0;
        bool havePrevious = false, previousBad = false, skipping = false;
        char line[512];
        while (std::fgets(line, sizeof line, out)) {
            char* end = nullptr;
            const uint64_t offset = std::strtoull(line, &end, 16);
            // The row must start with hex digits followed by ":\t", which also drops the headers.
            if (end == line || *end != ':' || end[1] != '\t' || offset > text.size()) continue;
            CodeInstruction ins;
            while (skipping && resync < offset) resync += ours(resync, ins) ? static_cast<uint64_t>(ins.Length) : 1;
            // Measuring resumes only where both decoders land on the same address. If ours passed
            // the offset, skipping goes on at the next row.
            if (skipping && resync == offset) skipping = false;
            // Each row measures the instruction before it, so the last instruction of the section
            // is never measured.
            if (havePrevious && !previousBad && !skipping && offset > previous &&
                !MakerDependentBranch(bytes + previous, text.size() - previous)) {
                ++measured;
                const bool ok = ours(previous, ins);
                // Only the first ten differences are listed, each with up to 16 bytes, while
                // differ counts them all.
                if ((!ok || ins.Length != static_cast<int>(offset - previous)) && ++differ <= 10) {
                    char hex[8];
                    examples += "\n ";
                    for (uint64_t i = previous; i < offset && i < previous + 16; ++i) {
                        std::snprintf(hex, sizeof hex, " %02x", bytes[i]);
                        examples += hex;
                    }
                    examples += std::string(" | ours ") + (ok ? std::to_string(ins.Length) : "refused");
                }
            }
            if (offset + 8 <= text.size() && bytes[offset] == 0xEB && bytes[offset + 1] == 0x06 &&
                bytes[offset + 2] == 'v' && bytes[offset + 3] == '2') {
                skipping = true;
                // The jump itself is also left unmeasured, because skipping is already set when
                // the next row would measure it.
                resync = offset + 8;
            }
            previous = offset;
            havePrevious = true;
            // "(bad)" is searched for only after the address, so the byte-free text is what
            // decides.
            previousBad = std::strstr(end, "(bad)") != nullptr;
        }
        pclose(out);
        // Each module must give more than 100000 measured instructions.
        EXPECT_GT(measured, 100000);
        EXPECT_EQ(differ, 0) << "of " << measured << examples;
    }
}
