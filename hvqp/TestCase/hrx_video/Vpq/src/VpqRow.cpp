/*
 * RunRow turns one LoopRow into the callbacks of a KeyLoop and hands them to RunKeyLoop, whose
 * result it returns. The callbacks share, by reference, the two state values and the null flag
 * that are locals of RunRow, which works because the loop finishes before they go out of scope. A
 * key changes that state, and the next apply passes it to row.call with the table entry picked by
 * the first value. Probes call the same function with their own values.
 */
#include "VpqRow.h"

#include <cstdio>
#include <functional>

#include "VpqKeyLoop.h"

namespace vpq {
namespace {

bool Matches(char want, int k) {
    if (want == '+') return IsUp(k);
    if (want == '-') return IsDown(k);
    if (want >= 'a' && want <= 'z') return IsKey(k, want);
    return k == want;
}

// Adds as unsigned because signed overflow is undefined; INT32_MAX plus 1 gives INT32_MIN.
int32_t Wrapped(int32_t v, int32_t delta) {
    return static_cast<int32_t>(static_cast<uint32_t>(v) + static_cast<uint32_t>(delta));
}

int32_t Draw(Rand r) {
    switch (r) {
        case Rand::Int: return RandomInt();
        case Rand::U16: return Random16();
        case Rand::U8: return Random8();
        case Rand::None: break;
    }
    return 0;
}

}  // namespace

int RunRow(const LoopRow& row) {
    printf(" %s \n", row.name);
    int32_t var[2] = {row.a, row.b};
    bool nullTable = false;
    static const uint32_t zeroWord = 0;

    const bool nullsTable = !(row.flags & kNullRecord);
    auto entry = [&]() -> const uint8_t* {
        if ((nullTable && nullsTable) || !row.table.base) return nullptr;
        const int32_t a = var[0];
        // The sign is tested before the unsigned compare; with count 4, a = 3 picks entry 3, while
        // 4 and -1 both pick entry 0.
        const uint32_t i = a >= 0 && static_cast<uint32_t>(a) < row.table.count ? static_cast<uint32_t>(a) : 0;
        return row.table.base + row.table.stride * i;
    };
    auto probe = [&](const RowProbe& p, int which) {
        if (!p.line) return std::function<void()>();
        const RowProbe* pp = &p;
        // pp and which are copied, since probe's own parameters are gone by the time the returned
        // function runs.
        return std::function<void()>([&, pp, which] {
            const int32_t value = which == 3 ? Draw(row.rand) : pp->value;
            const int32_t b = pp->b == kKeep ? var[1] : pp->b == kDraw ? Draw(row.rand) : pp->b;
            printf(pp->line, value, b);
            // Must come before entry(), which reads var[0]: a kept value then also picks the table
            // entry.
            if (row.flags & kProbeKeeps) var[0] = value;
            RowCall c = {pp->window, value, b,
                         (row.flags & kProbeZeroWord) && !nullTable ? reinterpret_cast<const uint8_t*>(&zeroWord)
                                                                    : entry(),
                         which, nullTable};
            row.call(c);
        });
    };

    KeyLoop loop;
    loop.apply = [&] { return row.call({0, var[0], var[1], entry(), 0, nullTable}); };
    loop.printStat = (row.flags & kPrintStat) != 0;
    loop.ledProbes = (row.flags & kLed) != 0;
    const bool probes = row.min.line || row.max.line || row.random.line;
    loop.help = [&, probes] {
        for (const char* h : row.help)
            if (h) printf("%s\n", h);
        if (probes) ProbeHelp();
        if (!(row.flags & kOwnQuitLine)) printf("Use 'q' to exit\n");
    };
    loop.key = [&](int k) {
        for (const RowKey& key : row.keys) {
            if (!key.key) break;
            int32_t& v = var[key.var];
            if (key.op == Op::Digits) {
                if (k < '0' || k >= '0' + key.arg) continue;
                v = k - '0';
            } else if (!Matches(key.key, k)) {
                continue;
            } else if (key.op == Op::Set) {
                v = key.arg;
            } else if (key.op == Op::Step) {
                // Widened so that INT32_MAX + 1 does not overflow; arg must not be 0. With arg 3
                // the state goes 0, 1, 2, 0.
                v = static_cast<int32_t>((static_cast<int64_t>(v) + 1) % key.arg);
            } else if (key.op == Op::Add) {
                v = Wrapped(v, key.arg);
            } else if (key.op == Op::Flip) {
                v = !v;
            } else if (key.op == Op::Null) {
                nullTable = true;
            }
            if (key.line) printf(key.line, v);
            return KeyAction::Apply;
        }
        return (row.flags & kAnyKeyApplies) ? KeyAction::Apply : KeyAction::Ignore;
    };
    loop.probeMin = probe(row.min, 1);
    loop.probeMax = probe(row.max, 2);
    loop.probeRandom = probe(row.random, 3);
    return RunKeyLoop(loop);
}

}  // namespace vpq
